// GR_CHECK, run by the host when a caller logs in: applies every pending
// curse whose victim is the caller, one notice each, and leaves the others
// in GRIMBO.CRS in their order.
//
// A logon with nothing for the caller reads the pending file once and
// changes nothing. Otherwise the file is consumed by a PendingRewrite, and
// each curse leaves the pending set only in the host's store of its damage;
// a store that fails keeps it and every curse after it pending.
//
// In shared play (SharedPlay=1) the busy flag is waited for instead of
// refused, and held only while the pending file is rewritten: the damages
// are stored inside that step and the notices, with their Enter waits,
// follow once the flag is let go.
#include "check/gr_check.h"

#include <cstdio>
#include <string>
#include <vector>

#include "check/apply_curse.h"
#include "common/busy_flag.h"
#include "common/curse_recovery.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "common/module_log.h"
#include "common/name_list.h"
#include "common/pending_rewrite.h"
#include "common/record_stream.h"
#include "common/step_flag.h"

namespace grimbo {
namespace {

/// The caller's name or alias as a victim field holds it: cut to 25.
std::string VictimKey(const UserRecord& user, bool alias_mode) {
  return (alias_mode ? user.alias : user.name).substr(0, kNameField - 1);
}

bool Mine(const CurseRecord& record, const std::string& me) {
  return NamesEqual(FieldText(record.victim), me);
}

/// Whether the pending files need a rewrite: a curse for the caller, a
/// piece of a record to drop, or a GRIMBO.TMP of an older build to fold into
/// GRIMBO.CRS. False too when they cannot be read (logged).
bool RewriteNeeded(HostServices& host, const std::string& me) {
  if (FileOps::Exists(DataPath(host, kCheckCopyFile))) return true;
  FileOps files(host);
  RecordInput input(files, {DataPath(host, kCheckCopyFile), DataPath(host, kPendingFile)});
  CurseRecord record;
  while (input.Next(record))
    if (Mine(record, me)) return true;
  if (!input.failure().empty()) {
    LogCheck(host, "Cannot read the pending curses: " + input.failure() + " -> no curse applied");
    return false;
  }
  return input.torn();
}

/// Shared play, before the flag is asked for: true when the caller surely
/// has nothing to do in the curse files. No step is left, GRIMBO.CRS opens,
/// and it holds no curse of the caller and no piece of a record. A check
/// that renames GRIMBO.CRS meanwhile makes it either fail to open or be the
/// whole pending set as it was, so nothing pending is missed; a curse
/// placed after the open is a curse for the next logon.
bool NothingForMe(HostServices& host, const std::string& me) {
  if (StepLeft(host)) return false;
  FileOps files(host);
  RecordInput input(files, {DataPath(host, kPendingFile)});
  CurseRecord record;
  while (input.Next(record))
    if (Mine(record, me)) return false;
  return input.opened() == 1 && input.failure().empty() && !input.torn();
}

/// shared_step: in shared play the busy flag of this step, let go once the
/// rewrite is in place and before the notices, so that no other node waits
/// while the caller reads them; null otherwise.
void ApplyPendingCurses(HostServices& host, const CheckConfig& config, const NameList& anonymous,
                        BusyFlag* shared_step) {
  const std::string me = VictimKey(host.Data().user, config.alias_mode);
  if (!RewriteNeeded(host, me)) return;
  PendingRewrite rewrite(host, std::string(kCheckLogPrefix));
  if (rewrite.Begin() != PendingRewrite::Start::kReady) return;  // a failure is logged
  if (rewrite.found_copy()) LogCheck(host, "Recovering GRIMBO.TMP of an earlier run");

  // The host ends the module (a hang-up at an Enter wait) through the
  // type-7 handler: the rewrite is finished there, the records not reached
  // left pending.
  host.InstallHandler(kCleanup, [&rewrite](int) {
    rewrite.Finish();
    return 0;
  });
  CheckRun check{host, config, anonymous, rewrite};
  std::vector<CurseRecord> taken;  // shared play: their notices come after the step
  bool applying = true;
  CurseRecord record;
  while (rewrite.Next(record)) {
    if (!applying || !Mine(record, me)) {
      rewrite.Keep(record);
      continue;
    }
    if (!IsBodyPart(record.part)) {
      rewrite.Keep(record);
      LogCheck(host, "Curse with unknown body part " + std::to_string(record.part) + " kept");
      continue;
    }
    const StoreResult stored = ApplyCurse(check, record, !shared_step);
    if (stored == StoreResult::kStored) {
      if (shared_step) taken.push_back(record);
      continue;
    }
    if (stored == StoreResult::kUnsettled) {
      // The damage may yet stand in USERS.DB: only the marks, read afresh
      // by the next holder of the busy flag, can say whether this curse
      // stays pending, so the check is left as a kill leaves it.
      rewrite.Leave();
      LogCheck(host,
               "Cannot tell whether the damage is stored in USERS.DB -> the next holder of the "
               "busy flag finishes the check");
      break;
    }
    rewrite.Keep(record);
    // The store is not to be had now: the later curses wait as well.
    LogCheck(host, "Cannot store the damage in USERS.DB -> curse kept for the next logon");
    applying = false;
  }
  rewrite.Finish();
  host.RemoveHandler(kCleanup);
  if (!shared_step) return;
  shared_step->Release();
  for (const CurseRecord& shown : taken) ShowTakenCurse(check, shown);
}

/// Logs why the check cannot go on with the busy flag as it found it, and
/// says whether it must end here.
bool FlagRefused(HostServices& host, BusyResult flag, const BusyFlag& busy, bool shared) {
  switch (flag) {
    case BusyResult::kTaken: return false;
    case BusyResult::kTakenOver:
      if (!shared)  // TakeForStep says so itself
        LogCheck(host, "Busy flag left by a node that is gone -> taken over");
      return false;
    case BusyResult::kBusy:
      LogCheck(host, shared ? "GRIMBO.BSY is held by another node past " +
                                  std::to_string(kStepWaitMs / 1000) +
                                  " s -> exiting, the curses stay pending"
                            : "Grimbo is in use on another node -> exiting");
      return true;
    case BusyResult::kNotAFlag: LogCheck(host, NotAFlag(busy) + " -> exiting"); return true;
    case BusyResult::kNotCreated:
      // Without the flag another node could rewrite GRIMBO.CRS at the same time.
      LogCheck(host, "Cannot take the busy flag GRIMBO.BSY -> exiting, the curses stay pending");
      return true;
  }
  return true;
}

NameList LoadAnonymous(HostServices& host) {
  bool cut = false;
  NameList anonymous = ReadNameList(DataPath(host, kAnonymousFile), &cut);
  if (cut) LogCheck(host, "GRIMBO.ANO holds more than 50 entries -> the rest are not hidden");
  return anonymous;
}

/// Shared play: the configuration first, then the flag only when the caller
/// has something to do in the curse files, waited for a few seconds at most
/// where one node at a time gives up at once.
void SharedCheck(HostServices& host) {
  UserRecord& user = host.Data().user;
  const CheckConfig config = LoadCheckConfig(host);
  const NameList anonymous = LoadAnonymous(host);
  if (user.alias.empty()) user.alias = user.name;
  if (NothingForMe(host, VictimKey(user, config.alias_mode))) return;
  BusyFlag busy(DataPath(host, kBusyFile));
  if (FlagRefused(host, TakeForStep(host, busy, kCheckLogPrefix), busy, true)) return;
  if (!RecoverCurseFiles(host, std::string(kCheckLogPrefix))) return;  // logged
  host.SyncKbToday();  // another node of the same caller may have paid meanwhile
  ApplyPendingCurses(host, config, anonymous, &busy);
}

}  // namespace

int GrCheckMain(HostServices& host, int /*argc*/, char** /*argv*/) {
  UserRecord& user = host.Data().user;
  if (!HasAnsi(user)) {
    LogCheck(host, "User has no ANSI -> exiting");
    return 0;
  }
  if (LoadSharedPlay(host, kCheckLogPrefix)) {
    SharedCheck(host);
    return 0;
  }
  BusyFlag busy(DataPath(host, kBusyFile));
  if (FlagRefused(host, busy.Take(), busy, false)) return 0;
  const CheckConfig config = LoadCheckConfig(host);
  const NameList anonymous = LoadAnonymous(host);
  if (user.alias.empty()) user.alias = user.name;
  if (!RecoverCurseFiles(host, std::string(kCheckLogPrefix))) return 0;  // logged
  ApplyPendingCurses(host, config, anonymous, nullptr);
  return 0;  // the busy flag goes with `busy`
}

}  // namespace grimbo
