// The configuration lookup behind ReadConfigValue: Key=Value lines of an INI
// file (inih), ';' comments, key names without regard to letter case and
// sections ignored. The first line that names the key wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo {

/// Copies at most max characters of the value into value; true when the key
/// was found. A missing file or key leaves value empty and gives false.
bool ReadIniValue(const std::string& path, std::string_view key, std::string& value,
                  std::size_t max);

/// Every key of the INI file at path, in its order (none when it cannot be read).
std::vector<std::string> IniKeys(const std::string& path);

}  // namespace grimbo
