// inih does the parsing; this picks the one key asked for.
#include "board/ini_lookup.h"

#include <ini.h>

#include "host/ascii_case.h"

namespace grimbo {
namespace {

// Hands inih a callback and a pointer to the caller's own storage, then lets it read the file to
// its end. A Lookup on ReadIniValue's stack carries the wanted key in and the value and found flag
// out; IniKeys passes its vector instead.
struct Lookup {
  std::string_view key;
  std::string* value;
  std::size_t max;
  bool found = false;
};

int OnValue(void* user, const char* /*section*/, const char* name, const char* value) {
  auto* lookup = static_cast<Lookup*>(user);
  // Inih takes 0 from a handler as an error, so skipped lines return 1 too.
  if (lookup->found || name == nullptr) return 1;
  if (!EqualIgnoringCase(name, lookup->key)) return 1;
  lookup->found = true;
  *lookup->value = std::string(value ? value : "").substr(0, lookup->max);
  return 1;
}

int OnKey(void* user, const char* /*section*/, const char* name, const char* /*value*/) {
  if (name != nullptr) static_cast<std::vector<std::string>*>(user)->emplace_back(name);
  return 1;
}

}  // namespace

std::vector<std::string> IniKeys(const std::string& path) {
  std::vector<std::string> keys;
  ini_parse(path.c_str(), OnKey, &keys);
  return keys;
}

bool ReadIniValue(const std::string& path, std::string_view key, std::string& value,
                  std::size_t max) {
  value.clear();
  Lookup lookup{key, &value, max};
  ini_parse(path.c_str(), OnValue, &lookup);
  return lookup.found;
}

}  // namespace grimbo
