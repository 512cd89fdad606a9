// Fuzzes the drop-file reader with any bytes: it reads them or refuses them
// with a DropFileError of one line, and what it reads holds its promises (a
// name without control bytes, a node of 0 to 255, minutes of 0 or more); the
// text written back keeps the number of lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_file.h"

namespace {

bool Printable(const std::string& name) {
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const grimbo::DropFile file = grimbo::ParseDropFile("/bbs/node1/DORINFO7.DEF", bytes);
    if (!Printable(file.real_name) || !Printable(file.alias)) std::abort();
    if (file.node < 0 || file.node > 255 || file.minutes_left < 0) std::abort();
    const std::string back = grimbo::WriteBackText(file, file.minutes_left - 1, 10);
    if (grimbo::ParseDropFile("/bbs/node1/DORINFO7.DEF", back).lines.size() != file.lines.size())
      std::abort();
  } catch (const grimbo::DropFileError& e) {
    if (std::string_view(e.what()).find('\n') != std::string_view::npos) std::abort();
  }
  return 0;
}
