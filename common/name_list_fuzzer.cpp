// Fuzzes the reading of a name list file: at most 50 entries of at most 25
// characters, whatever the file holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/name_list.h"
#include "tests/support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static grimbo::testing::TestHost host;
  host.WriteFile("GRIMBO.WHT", std::string(reinterpret_cast<const char*>(data), size));
  const grimbo::NameList list = grimbo::ReadNameList(host.PathOf("GRIMBO.WHT"));
  if (list.size() > grimbo::kNameListMax) std::abort();
  for (const std::string& name : list)
    if (name.size() > 25) std::abort();
  return 0;
}
