// Putting back a GRIMBO.TMP left by a logon check that died: one rename.
#include "common/check_copy.h"

#include <cstdio>

#include "common/data_paths.h"
#include "common/file_handle.h"

namespace grimbo {

bool PutBackCheckCopy(HostServices& host) {
  const std::string copy = DataPath(host, kCheckCopyFile);
  const std::string pending = DataPath(host, kPendingFile);
  // Under the flag nobody else makes GRIMBO.CRS between the test and the rename.
  if (!FileHandle(copy, "rb") || FileHandle(pending, "rb")) return false;
  return std::rename(copy.c_str(), pending.c_str()) == 0;
}

}  // namespace grimbo
