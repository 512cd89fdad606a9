// Fuzzes colour-code text and line-end cutting: any bytes, no crash, nothing
// read past the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/colour_text.h"
#include "tests/support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static grimbo::testing::TestHost host;
  const std::string text(reinterpret_cast<const char*>(data), size);
  host.GotoXY(1, 1);
  grimbo::ColourText(host, text.substr(0, text.find('\t')));  // "\t" would wait for Enter
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  grimbo::StripLineEnd(line.data());
  return 0;
}
