// The configuration lookup behind ReadConfigValue: Key=Value lines of an INI
// file (inih), ';' comments, key names without regard to letter case and
// sections ignored. The first line that names the key wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace grimbo {

/// Copies at most max characters of the value into value; true when the key
/// was found. A missing file or key leaves value empty and gives false.
bool ReadIniValue(const std::string& path, std::string_view key, std::string& value,
                  std::size_t max);

}  // namespace grimbo
