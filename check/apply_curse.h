// ApplyCurse: one curse notice for the caller who logs in, and its damage.
#pragma once

#include "common/curse_record.h"
#include "common/module_config.h"
#include "common/name_list.h"
#include "host/host_services.h"

namespace grimbo {

struct CheckContext {
  HostServices& host;
  const CheckConfig& config;
  const NameList& anonymous;
};

/// Shows the notice with the doll and the pin, and takes the damage (never
/// below MinTime minutes), logs it and tells the host. The part must be a
/// body part.
void TakeCurse(CheckContext& check, const CurseRecord& record);

/// The continue prompt and the wait for Enter that end a curse notice.
void AwaitNoticeEnter(HostServices& host);

}  // namespace grimbo
