// Name lists (GRIMBO.WHT, GRIMBO.ANO) and the one name comparison.
//
// A list is read as a line read with a 26-byte buffer does it: at most 25
// characters a read, line ends cut, every read one entry; so an empty line is
// an empty entry, a longer line gives several entries, and a line of exactly
// 25 characters gives its entry and then an empty one. A list keeps at most
// 50 entries; further lines are ignored, and the reader is told so that the
// sysop can be. A UTF-8 byte-order mark before the first line (which some
// editors write) is no part of the first name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grimbo {

inline constexpr std::size_t kNameListMax = 50;

using NameList = std::vector<std::string>;

/// A missing or unreadable file is an empty list. cut, when given, says
/// whether the file held more than kNameListMax entries.
NameList ReadNameList(const std::string& path, bool* cut = nullptr);

/// Whole names compared with ASCII letter case ignored; every list and every
/// match of the system uses this.
bool NamesEqual(std::string_view a, std::string_view b);

/// The index of the first entry equal to name, or -1.
int FindName(const NameList& list, std::string_view name);

}  // namespace grimbo
