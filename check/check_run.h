// What GR_CHECK's steps share for one run of the module: the host, the
// configuration, the anonymous cursers and the rewrite of the pending curses.
// Made at start-up and passed by reference, as GrimboRun is for GRIMBO.
#pragma once

#include "common/module_config.h"
#include "common/name_list.h"
#include "common/pending_rewrite.h"
#include "host/host_services.h"

namespace grimbo {

struct CheckRun {
  HostServices& host;
  const CheckConfig& config;
  const NameList& anonymous;
  PendingRewrite& rewrite;
};

}  // namespace grimbo
