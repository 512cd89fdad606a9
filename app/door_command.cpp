// grimbo door MODULE [ARG...] --dropfile PATH [--write-back] [--moduser FILE]:
// one module as a door of another board. The caller comes from the board's
// DOOR32.SYS or DOOR.SYS, the connection is standard input and output, and
// the results go back in the files the board reads.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/board_call_setup.h"
#include "app/commands.h"
#include "app/sysop_support.h"
#include "door/door_caller.h"
#include "door/door_connection.h"
#include "door/door_host.h"
#include "door/drop_file.h"
#include "node/module_registry.h"
#include "node/terminal.h"
#include "board/user_base.h"

namespace grimbo::app {
namespace {

struct DoorArgs {
  std::string module;
  std::vector<std::string> args;
  std::string dropfile;
  bool write_back = false;
  std::string moduser;
};

struct DoorResult {
  int minutes_left = 0;
  std::int32_t kb_today = 0;
  int minutes_adjusted = 0;
};

std::optional<KbAllowance> BoardAllowance(const DropFile& drop) {
  if (!drop.kb_today || !drop.kb_per_day) return std::nullopt;
  return KbAllowance{*drop.kb_today, *drop.kb_per_day};
}

DoorResult RunDoor(const DoorArgs& args, const DropFile& drop, const CallSetup& setup) {
  UserBase users(setup.dir, false);
  const StoredUser caller = RegisterCaller(users, drop);

  StdioTerminal line(setup.write_stall);
  PassSignalKeys();
  DoorConnection door(line);
  DoorHost host(door, users, caller, setup, BoardAllowance(drop));
  host.RunModule(args.module, args.args);
  host.StoreBoardLimits();
  return {std::max(0, host.TimeLeft()), host.KbToday(), host.MinutesAdjusted()};
}

}  // namespace

void AddDoorCommand(CLI::App& app, AppOptions& options) {
  auto args = std::make_shared<DoorArgs>();
  CLI::App* door = app.add_subcommand("door", "run a module as a door of another board");
  door->add_option("MODULE", args->module, "GRIMBO, GR_CHECK or GR_STATS")->required();
  door->add_option("ARG", args->args, "the module's arguments");
  door->add_option("--dropfile", args->dropfile, "the board's DOOR32.SYS or DOOR.SYS")->required();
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
    if (options.charset.empty()) options.charset = "cp437";
    CallSetup setup = BoardCallSetup(dir, drop.node, options);
    setup.time_left = drop.minutes_left;

    const DoorResult result = RunDoor(*args, drop, setup);
    if (args->write_back) WriteBackDropFile(drop, result.minutes_left, result.minutes_left * 60, result.kb_today);
    if (!args->moduser.empty()) WriteModUser(args->moduser, result.minutes_adjusted);
  }));
}

}  // namespace grimbo::app
