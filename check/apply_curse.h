// ApplyCurse: one curse notice for the caller who logs in, and its damage.
#pragma once

#include "check/pending_rewrite.h"
#include "common/curse_record.h"
#include "common/module_config.h"
#include "common/name_list.h"
#include "host/host_services.h"

namespace grimbo {

struct CheckContext {
  HostServices& host;
  const CheckConfig& config;
  const NameList& anonymous;
  PendingRewrite& rewrite;
};

/// Shows the notice with the doll and the pin, takes the damage (never
/// below MinTime minutes), logs it and tells the host; the record then
/// leaves the pending curses before the wait for Enter. The part must be a
/// body part, and the rewrite prepared for this record (PrepareApply).
void ApplyCurse(CheckContext& check, const CurseRecord& record);

}  // namespace grimbo
