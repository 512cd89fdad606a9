// GR_CHECK, run by the host when a caller logs in: applies every pending
// curse whose victim is the caller, one notice each, and leaves the others
// in GRIMBO.CRS in their order.
#include "check/gr_check.h"

#include <cstdio>
#include <string>

#include "check/apply_curse.h"
#include "check/pending_rewrite.h"
#include "common/busy_flag.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "common/module_log.h"
#include "common/name_list.h"

namespace grimbo {
namespace {

/// The caller's name or alias as a victim field holds it: cut to 25.
std::string VictimKey(const UserRecord& user, bool alias_mode) {
  return (alias_mode ? user.alias : user.name).substr(0, kNameField - 1);
}

void ApplyPendingCurses(HostServices& host, const CheckConfig& config, const NameList& anonymous) {
  PendingRewrite rewrite({DataPath(host, kPendingFile), DataPath(host, kCheckCopyFile),
                          DataPath(host, "GRIMBO.NEW")});
  switch (rewrite.Begin()) {
    case PendingRewrite::Start::kNothing: return;
    case PendingRewrite::Start::kCannotWrite:
      LogCheck(host, "Cannot rewrite GRIMBO.CRS -> no curse applied");
      return;
    case PendingRewrite::Start::kReady: break;
  }
  if (rewrite.recovered()) LogCheck(host, "Recovering GRIMBO.TMP of an earlier run");

  const std::string me = VictimKey(host.Data().user, config.alias_mode);
  CheckRun check{host, config, anonymous, rewrite};
  CurseRecord record;
  while (rewrite.Next(record)) {
    if (!NamesEqual(FieldText(record.victim), me)) {
      rewrite.KeepCurrent();
      continue;
    }
    if (!IsBodyPart(record.part)) {
      rewrite.KeepCurrent();
      LogCheck(host, "Curse with unknown body part " + std::to_string(record.part) + " kept");
      continue;
    }
    if (!rewrite.PrepareApply()) {
      rewrite.KeepCurrent();
      LogCheck(host, "Cannot rewrite GRIMBO.CRS -> curse kept for the next logon");
      continue;
    }
    ApplyCurse(check, record);
  }
  rewrite.Finish();
}

}  // namespace

int GrCheckMain(HostServices& host, int /*argc*/, char** /*argv*/) {
  UserRecord& user = host.Data().user;
  if (!HasAnsi(user)) {
    LogCheck(host, "User has no ANSI -> exiting");
    return 0;
  }
  BusyFlag busy(DataPath(host, kBusyFile));
  const BusyResult flag = busy.Take();
  if (flag == BusyResult::kBusy) {
    LogCheck(host, "Grimbo is in use on another node -> exiting");
    return 0;
  }
  if (flag == BusyResult::kNotAFlag) {
    LogCheck(host, NotAFlag(busy) + " -> exiting");
    return 0;
  }
  if (flag == BusyResult::kTakenOver) LogCheck(host, "Busy flag left by a node that is gone -> taken over");
  const CheckConfig config = LoadCheckConfig(host);
  const NameList anonymous = ReadNameList(DataPath(host, kAnonymousFile));
  if (user.alias.empty()) user.alias = user.name;
  ApplyPendingCurses(host, config, anonymous);
  return 0;  // the busy flag goes with `busy`
}

}  // namespace grimbo
