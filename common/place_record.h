// PlaceRecord: a curse placed all or nothing. Its record is appended to
// GRIMBO.CRS and to GRIMBO.STF and its curser pays, or none of the three,
// whatever step a kill, a power cut or an I/O error interrupts.
//
// The journal GRIMBO.PLC (a token and the sizes of both files before the
// append, cut to whole records) is written first; then the two appends, each
// synced; then the payment, which the host stores together with the mark
// (token, 0): USERS.DB is the record of truth for whether the curse was
// placed. Last the journal goes. A failure before the payment cuts both files
// back; a node that dies leaves the journal to the next holder of the busy
// flag, which keeps the curse when its payment is stored and cuts the files
// back when it is not (RecoverCurseFiles).
#pragma once

#include <functional>
#include <string>

#include "common/curse_record.h"
#include "host/host_services.h"

namespace grimbo {

enum class Placement {
  kPlaced,     ///< pending, in the history and paid
  kNotStored,  ///< a file step failed: nothing placed, nothing paid
  kNotPaid,    ///< the payment could not be stored: nothing placed
  /// Whether the payment is stored nobody can tell yet: the journal stays
  /// and the next holder of the busy flag keeps the curse or takes it back.
  kUnsettled,
};

/// Only for the holder of the busy flag. pay stores the payment with the
/// mark it is given and says what became of it. Failures are logged once,
/// each line opened by log_prefix.
Placement PlaceRecord(HostServices& host, const CurseRecord& record,
                      const std::function<StoreResult(const StoreMark&)>& pay,
                      const std::string& log_prefix);

}  // namespace grimbo
