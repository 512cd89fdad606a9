// A GRIMBO.TMP left behind: put back as GRIMBO.CRS by the next node that
// holds the busy flag, before anything is appended to GRIMBO.CRS.
//
// A logon check that dies leaves GRIMBO.TMP holding exactly the curses still
// pending, and no GRIMBO.CRS. If GRIMBO then appended to a new GRIMBO.CRS,
// the next check would have to merge the two files, and no merge of two
// files is one step on the file system: a check killed between its steps
// would leave some curses in both, to be applied twice. One rename of
// GRIMBO.TMP to the free name GRIMBO.CRS keeps a single file.
#pragma once

#include "host/host_services.h"

namespace grimbo {

/// Only for the holder of the busy flag. True when GRIMBO.TMP was put back;
/// when GRIMBO.CRS exists too both are left to the next logon check.
bool PutBackCheckCopy(HostServices& host);

}  // namespace grimbo
