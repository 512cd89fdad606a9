/*
 * Reads a text file into a bounded list of names and searches it from the front with the shared
 * comparison.
 */
#include "common/name_list.h"

#include <cstring>

#include "common/colour_text.h"
#include "common/file_handle.h"
#include "host/ascii_case.h"

namespace grimbo {
NameList ReadNameList(const std::string& path, bool* cut) {
  if (cut) *cut = false;
  NameList list;
  FileHandle file(path, "r");
  if (!file) return list;
  char line[26];
  // If the first three bytes are no mark, or there are fewer, reading starts again from the
  // beginning.
  if (std::fread(line, 1, 3, file.get()) != 3 || std::memcmp(line, "\xEF\xBB\xBF", 3) != 0)
    std::rewind(file.get());
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    // Tested after a successful read, so 50 entries leave cut false and a 51st sets it.
    if (list.size() == kNameListMax) {
      if (cut) *cut = true;
      break;
    }
    StripLineEnd(line);
    list.emplace_back(line, strnlen(line, sizeof line));
  }
  return list;
}

bool NamesEqual(std::string_view a, std::string_view b) { return EqualIgnoringCase(a, b); }

int FindName(const NameList& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (NamesEqual(list[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace grimbo
