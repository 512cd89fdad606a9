// GRIMBO's entry: who may come in, what is held for the run, the main menu,
// and what is taken away on the way out or when the host ends the run.
//
// The busy flag is tested and taken in one exclusive create, so two nodes
// starting at the same moment cannot both come in. In shared play
// (SharedPlay=1) it is not held for the run: every node comes in, and each
// placement takes it for its own step.
#include "curse/grimbo_main.h"

#include "common/activity_publisher.h"
#include "common/busy_flag.h"
#include "common/colour_text.h"
#include "common/curse_recovery.h"
#include "common/data_paths.h"
#include "common/module_config.h"
#include "common/module_log.h"
#include "common/screen_texts.h"
#include "common/step_flag.h"
#include "curse/grimbo_run.h"
#include "curse/intro_frame.h"
#include "curse/kb_left_today.h"
#include "curse/key_reader.h"
#include "curse/main_menu.h"

namespace grimbo {
namespace {

void RefuseNoAnsi(HostServices& host) {
  LogGrimbo(host, "User has no ANSI");
  host.Printf("\nSorry, Grimbo requires an ANSI terminal.");
  host.Printf("\nHit [ENTER] to continue\t");
}

void RefuseBusy(HostServices& host, const std::string& why) {
  LogGrimbo(host, why);
  host.Printf("\a\f");
  host.Printf("Grimbo is in use on another node at this moment. Please try again later.\n");
  host.Printf("\n                     ");  // the prompt two rows lower, from column 22
  ColourText(host, kContinuePromptText);
  host.Printf("\t");
}

/// The type-7 handler: what the host's early end of the run must not leave
/// behind. The node slot keeps its last text.
int AbortCleanup(ActivityPublisher& activity, BusyFlag& busy) {
  activity.RemoveUserDoes();
  busy.Release();
  return 0;
}

}  // namespace

int GrimboMain(HostServices& host, int /*argc*/, char** /*argv*/) {
  host.LogLine(0, "Grimbo 3.1 - [KVB] Productions");
  if (!HasAnsi(host.Data().user)) {
    RefuseNoAnsi(host);
    return 0;
  }
  // In shared play the flag is taken by each step that changes the record
  // files (PlaceCurse), not for the run.
  const bool shared = LoadSharedPlay(host, kGrimboLogPrefix);
  BusyFlag busy(DataPath(host, kBusyFile));
  bool can_store = true;
  if (!shared) {
    const BusyResult flag = busy.Take();
    if (flag == BusyResult::kBusy || flag == BusyResult::kNotAFlag) {
      RefuseBusy(host,
                 flag == BusyResult::kBusy ? "Grimbo is in use on another node" : NotAFlag(busy));
      return 0;
    }
    if (flag == BusyResult::kTakenOver)
      LogGrimbo(host, "Busy flag left by a node that is gone -> taken over");
    // Without the flag (it could not be made) no record file is changed. A
    // step that cannot be finished now is tried again before a placement.
    can_store = Holds(flag);
    if (can_store) RecoverCurseFiles(host, kGrimboLogPrefix);
  } else if (StepLeft(host)) {
    BusyFlag step(DataPath(host, kBusyFile));
    if (Holds(TakeForStep(host, step, kGrimboLogPrefix)))
      RecoverCurseFiles(host, kGrimboLogPrefix);
    else
      LogGrimbo(host,
                "GRIMBO.BSY is held by another node -> the step a node left is finished later");
  }

  ActivityPublisher activity(host);
  host.InstallHandler(kCleanup, [&activity, &busy](int) { return AbortCleanup(activity, busy); });
  KeyReader keys(host);
  keys.StartKeyReader();
  const std::int32_t kb_left_today = KbLeftToday(host.Data());
  GrimboRun run{host,
                activity,
                keys,
                LoadGrimboConfig(host),
                kb_left_today,
                DataPath(host, kPendingFile),
                DataPath(host, kHistoryFile),
                can_store,
                shared};

  DrawIntroFrame(host);
  DrawMainMenu(host);
  RunMainMenu(run);

  keys.StopKeyReader();
  busy.Release();
  host.RemoveHandler(kCleanup);
  activity.SetNodeSlot("");
  activity.RemoveUserDoes();
  return 0;
}

}  // namespace grimbo
