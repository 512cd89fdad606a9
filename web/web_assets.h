// The files the web pages need (the pages, their script and style, xterm.js
// and the terminal font), built into the program from web/client so that the
// board serves them with no file or network at run time.
#pragma once

#include <cstddef>
#include <string_view>

namespace grimbo {

struct WebAsset {
  std::string_view name;  ///< as asked for under /assets/, e.g. "xterm.js"
  std::string_view bytes;
};

extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

/// The asset called name, or null.
const WebAsset* FindAsset(std::string_view name);

/// The Content-Type of an asset, from the end of its name.
std::string_view AssetType(std::string_view name);

}  // namespace grimbo
