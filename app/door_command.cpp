// grimbo door MODULE [ARG...] --dropfile PATH [--node N] [--write-back]
// [--moduser FILE]: one module as a door of another board. The caller comes
// from the board's drop file, the connection is the board's socket or
// standard input and output, and the results go back in the files the board
// reads. A caller who hung up ends the run with exit status 2 (after the
// clean-up and the write-back), so the board can tell.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/board_call_setup.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/user_base.h"
#include "door/door_caller.h"
#include "door/door_connection.h"
#include "door/door_host.h"
#include "door/door_line.h"
#include "door/drop_file.h"
#include "line/stdio_terminal.h"
#include "node/module_registry.h"

namespace grimbo {
namespace {

struct DoorArgs {
  std::string module;
  std::vector<std::string> args;
  std::string dropfile;
  int node = 0;
  bool write_back = false;
  std::string moduser;
};

struct DoorResult {
  int minutes_left = 0;
  std::int32_t kb_today = 0;  ///< for DOOR.SYS line 30: the board's count of today
  int minutes_adjusted = 0;
  std::string gone;  ///< why the line went, empty when the caller left the module
};

/// The exit status of a run whose caller was gone.
constexpr int kCallerGone = 2;

/// A day holds 1,440 minutes; a board that writes more (seconds, by mistake)
/// gets the day's limit of the caller's level instead.
constexpr std::int64_t kMinutesPerDay = 1440;

std::optional<KbAllowance> BoardAllowance(const DropFile& drop) {
  if (!drop.kb_today || !drop.kb_per_day) return std::nullopt;
  return KbAllowance{*drop.kb_today, *drop.kb_per_day};
}

DoorResult RunDoor(const DoorArgs& args, const DropFile& drop, CallSetup setup) {
  UserBase users(setup.dir, false);
  const StoredUser caller = RegisterCaller(users, drop);
  std::string clamped;
  setup.time_left = static_cast<int>(std::min<std::int64_t>(drop.minutes_left, INT32_MAX));
  if (drop.format == DropFileFormat::kDoor32Sys && drop.minutes_left > kMinutesPerDay) {
    setup.time_left = users.MinutesPerDay(caller.record.security_level);
    clamped = "Door : " + drop.path + " gives " + std::to_string(drop.minutes_left) +
              " minutes left, more than a day; the day's limit of " +
              std::to_string(*setup.time_left) + " minutes stands in";
  }

  const std::unique_ptr<Terminal> line = OpenDoorLine(drop, setup.write_stall);
  DoorConnection door(*line);
  DoorHost host(door, users, caller, setup, BoardAllowance(drop));
  if (!clamped.empty()) host.LogLine(0, clamped);
  const std::int32_t kb_before = host.KbToday();
  host.RunModule(args.module, args.args);
  host.StoreBoardLimits();
  // A board that gave no KB count (DOOR.SYS lines 30 and 31 both 0) reads
  // line 30 back as what the door took: the KB of this run, not USERS.DB's day.
  const std::int32_t kb_today = drop.kb_today ? host.KbToday() : host.KbToday() - kb_before;
  return {std::max(0, host.TimeLeft()), kb_today, host.MinutesAdjusted(), door.Gone()};
}

}  // namespace

void AddDoorCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<DoorArgs>();
  CLI::App* door = app.add_subcommand("door", "run a module as a door of another board");
  door->add_option("MODULE", args->module, "GRIMBO, GR_CHECK or GR_STATS")->required();
  door->add_option("ARG", args->args, "the module's arguments");
  door->add_option("--dropfile", args->dropfile,
                   "the board's DOOR32.SYS, DOOR.SYS, DORINFO1.DEF (or DORINFOn.DEF) or CHAIN.TXT")
      ->required();
  door->add_option("--node", args->node,
                   "the node, for a drop file that names none (DORINFO1.DEF, CHAIN.TXT)")
      ->check(CLI::Range(1, 255));
  door->add_flag("--write-back", args->write_back,
                 "write the new time left and KB downloaded today into the drop file");
  door->add_option("--moduser", args->moduser,
                   "write a MODUSER.DAT with the change of minutes, for boards that read one");
  AddScreenOptions(*door, options);
  door->get_option("--charset")->description("utf8 or cp437 (default: cp437, as boards send)");
  door->callback(Reporting([&options, args] {
    const std::string dir = CheckedSystemDirectory(options);
    RequireModule(args->module);
    const DropFile drop = ReadDropFile(args->dropfile);
    const bool charset_given = !options.charset.empty();
    if (!charset_given) options.charset = "cp437";
    // The node is the board's, numbered by its own slots: any of 1 to 255,
    // whatever BOARD.INI counts (ZEPHOL.ON grows to it).
    CallSetup setup = BoardCallSetup(dir, 1, options);
    setup.node = drop.node != 0 ? drop.node : (args->node != 0 ? args->node : 1);
    setup.node_count = std::max(setup.node_count, setup.node);
    // A board that says its caller has ANSI (or Avatar, RIP) graphics has a
    // BBS terminal at the other end, which draws 0x80-0x9F as letters.
    if (!charset_given) setup.render.charset = drop.ansi ? Charset::kCp437Bbs : Charset::kCp437;

    const DoorResult result = RunDoor(*args, drop, setup);
    if (args->write_back) WriteBackDropFile(drop, result.minutes_left, result.kb_today);
    if (!args->moduser.empty()) WriteModUser(args->moduser, result.minutes_adjusted);
    if (!result.gone.empty()) throw CLI::RuntimeError(result.gone, kCallerGone);
  }));
}

}  // namespace grimbo
