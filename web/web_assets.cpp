// Looking up the built-in files; their bytes are generated at build time.
#include "web/web_assets.h"

namespace grimbo {

const WebAsset* FindAsset(std::string_view name) {
  for (std::size_t i = 0; i < kWebAssetCount; ++i)
    if (kWebAssets[i].name == name) return &kWebAssets[i];
  return nullptr;
}

std::string_view AssetType(std::string_view name) {
  struct Type {
    std::string_view end;
    std::string_view type;
  };
  // clang-format off
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".ttf", "font/ttf"},
      {".svg", "image/svg+xml"},
  };
  // clang-format on
  for (const Type& t : kTypes)
    if (name.ends_with(t.end)) return t.type;
  return "application/octet-stream";
}

}  // namespace grimbo
