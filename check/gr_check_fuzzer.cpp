// Fuzzes the record files through the logon check: GRIMBO.CRS, GRIMBO.TMP
// and GRIMBO.ANO of any content. GR_CHECK must not crash, must keep every
// whole record it does not apply, and must leave no step unfinished. A
// GRIMBO.TMP without a journal is pending curses like GRIMBO.CRS: it may stay
// where it was given, but GR_CHECK never leaves one of its own.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "check/gr_check.h"
#include "common/curse_record.h"
#include "tests/support/test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  grimbo::testing::TestHost host;
  host.Data().user.name = "Victor Victim";
  // The check syncs its journal and files: in memory that costs nothing.
  char pattern[] = "/dev/shm/grimbo-fuzz-XXXXXX";
  const char* in_memory = mkdtemp(pattern);
  if (in_memory) host.Data().system_path = std::string(in_memory) + "/";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // First byte picks where the records go; the rest is the file.
  const std::string body = bytes.empty() ? "" : bytes.substr(1);
  const int where = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]) % 3;
  if (where != 1) host.WriteFile("GRIMBO.CRS", body);
  if (where != 0) host.WriteFile("GRIMBO.TMP", body);
  host.WriteFile("GRIMBO.ANO", body.substr(0, 200));
  host.WriteIni("PinDamTimeHead=5\nMinTime=3\n");
  for (int i = 0; i < 64; ++i) host.Type("\r");
  grimbo::GrCheckMain(host, 0, nullptr);
  if (where == 0 && host.Exists("GRIMBO.TMP")) std::abort();
  if (host.Exists("GRIMBO.BSY") || host.Exists("GRIMBO.JNL") || host.Exists("GRIMBO.NEW"))
    std::abort();
  if (host.ReadFile("GRIMBO.CRS").size() % sizeof(grimbo::CurseRecord) != 0) std::abort();
  if (in_memory) std::filesystem::remove_all(in_memory);
  return 0;
}
