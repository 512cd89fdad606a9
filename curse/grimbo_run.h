// What GRIMBO's screens share for one run of the module: the host, the
// configuration, the caller's KB left today, the record-file paths and the
// key reader. Made at start-up and passed by reference.
#pragma once

#include <cstdint>
#include <string>

#include "common/activity_publisher.h"
#include "common/module_config.h"
#include "curse/key_reader.h"
#include "host/host_services.h"

namespace grimbo {

struct GrimboRun {
  HostServices& host;
  ActivityPublisher& activity;
  KeyReader& keys;
  GrimboConfig config;
  std::int32_t kb_left_today = 0;  ///< lowered by every curse paid
  std::string pending_path;        ///< GRIMBO.CRS
  std::string history_path;        ///< GRIMBO.STF
  /// The busy flag is held: curses may be placed in this run.
  bool can_store = true;
  /// Shared play: each placement takes the busy flag for its step.
  bool shared = false;
  /// GRIMBO.WHT held more than 50 entries and the log said so; once a run.
  bool protected_cut_logged = false;
};

}  // namespace grimbo
