// grimbo user delete NAME: the user leaves USERS.DB with their network
// account, and the pending curses on them leave GRIMBO.CRS; the history in
// GRIMBO.STF stays as it is.
//
// The curse files change only as the modules change them: under the busy
// flag, after RecoverCurseFiles has finished a step a killed node left, by
// the logon check's own crash-safe rewrite (PendingRewrite) on a host of the
// sysop's (SysopHost). A rewrite cut short leaves every curse pending, as
// the next holder of the flag finds it; nothing is lost. A user with no
// curse pending and no step left by a node is deleted without the flag, so
// a caller in Grimbo (which holds it for the whole run) keeps nobody waiting.
//
// A user on a node is not deleted. Each live call says whose it is over its
// control channel (NODE.<n>.CTL), whatever started it: every protocol of
// grimbo serve, play, run and door alike, since each is a node host. A call
// that cannot say refuses the delete too: not knowing is no leave to go on.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/sysop_host.h"
#include "app/sysop_support.h"
#include "board/user_base.h"
#include "common/busy_flag.h"
#include "common/curse_recovery.h"
#include "common/data_paths.h"
#include "common/file_ops.h"
#include "common/module_config.h"
#include "common/name_list.h"
#include "common/pending_rewrite.h"
#include "common/record_stream.h"
#include "common/step_flag.h"
#include "node/call_channel.h"

namespace grimbo {
namespace {

constexpr const char* kLogPrefix = "Host : ";

/// The nodes with a control channel in dir: NODE.<n>.CTL, whatever the
/// board's count of nodes (a door runs on the other board's numbers).
std::vector<int> ChannelNodes(const std::string& dir) {
  std::vector<int> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string file = entry.path().filename().string();
    for (int node = 1; node <= 255; ++node)
      if (file == CallChannelFile(node)) nodes.push_back(node);
  }
  return nodes;
}

/// Refuses, with one line, while a live call serves the user named name.
void RefuseWhileOnNode(const std::string& dir, const std::string& name) {
  for (const int node : ChannelNodes(dir)) {
    const std::unique_ptr<CallChannelClient> call = CallChannelClient::IfOn(dir, node);
    if (!call) continue;
    std::string reply;
    try {
      reply = call->Ask(ChannelAsk::kUser, {});
    } catch (const std::runtime_error& e) {
      throw CLI::RuntimeError("cannot tell whose call is on node " + std::to_string(node) + " (" +
                                  Printable(e.what()) + "); nothing changed",
                              1);
    }
    if (reply.empty() || reply[0] != static_cast<char>(ChannelAsk::kUser))
      throw CLI::RuntimeError(
          "cannot tell whose call is on node " + std::to_string(node) + "; nothing changed", 1);
    if (NamesEqual(std::string_view(reply).substr(1), name))
      throw CLI::RuntimeError("\"" + PrintableName(name) + "\" is on node " + std::to_string(node) +
                                  "; end the call first (grimbo kick " + std::to_string(node) + ")",
                              1);
  }
}

/// What a victim field holds for the user: the name, and in alias mode the
/// alias too (the curses placed since it was switched on), each cut to 25.
bool OnUser(const CurseRecord& record, const UserRecord& user, bool alias_mode) {
  const std::string_view victim = FieldText(record.victim);
  if (NamesEqual(victim, user.name.substr(0, kNameField - 1))) return true;
  return alias_mode && !user.alias.empty() &&
         NamesEqual(victim, user.alias.substr(0, kNameField - 1));
}

/// How many curses pending on user GRIMBO.CRS (and a GRIMBO.TMP of an
/// older build) hold; nullopt when they cannot be read (logged).
std::optional<std::int64_t> PendingOn(HostServices& host, const UserRecord& user, bool alias_mode) {
  FileOps files(host);
  RecordInput input(files, {DataPath(host, kCheckCopyFile), DataPath(host, kPendingFile)});
  std::int64_t theirs = 0;
  CurseRecord record;
  while (input.Next(record)) theirs += OnUser(record, user, alias_mode);
  if (input.failure().empty()) return theirs;
  host.LogLine(0, kLogPrefix + std::string("Cannot read the pending curses: ") + input.failure());
  return std::nullopt;
}

/// For the holder of the busy flag, after RecoverCurseFiles: drops the
/// pending curses on user. How many; nullopt when a step failed (logged).
std::optional<std::int64_t> DropPendingCurses(HostServices& host, const UserRecord& user,
                                              bool alias_mode) {
  const std::optional<std::int64_t> theirs = PendingOn(host, user, alias_mode);
  if (!theirs || *theirs == 0) return theirs;  // nothing to rewrite
  PendingRewrite rewrite(host, kLogPrefix);
  switch (rewrite.Begin()) {
    case PendingRewrite::Start::kNothing: return 0;
    case PendingRewrite::Start::kFailed: return std::nullopt;  // logged
    case PendingRewrite::Start::kReady: break;
  }
  std::int64_t dropped = 0;
  CurseRecord record;
  while (rewrite.Next(record)) {
    if (OnUser(record, user, alias_mode))
      ++dropped;
    else
      rewrite.Keep(record);
  }
  if (!rewrite.Finish()) return std::nullopt;  // logged; every curse stays pending
  return dropped;
}

/// Takes the busy flag as a node's step does, or says why not in one line.
void TakeFlag(HostServices& host, BusyFlag& busy) {
  const BusyResult flag = TakeForStep(host, busy, kLogPrefix);
  if (Holds(flag)) return;
  std::string why;
  switch (flag) {
    case BusyResult::kBusy: why = "Grimbo is in use on another node (GRIMBO.BSY)"; break;
    case BusyResult::kNotAFlag: why = NotAFlag(busy); break;
    default: why = "the busy flag GRIMBO.BSY cannot be made"; break;
  }
  throw CLI::RuntimeError(why + "; nothing changed, try again later", 1);
}

std::string Curses(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " pending curse" : " pending curses");
}

}  // namespace

void AddUserDeleteCommand(CLI::App& user, AppOptions& options) {
  auto name = std::make_shared<std::string>();
  CLI::App* cmd = user.add_subcommand(
      "delete", "remove a user and the curses pending on them (not while they are on a node)");
  cmd->add_option("NAME", *name, "the user's name")->required()->transform(Cp437Name());
  cmd->callback(Reporting([&options, name] {
    const std::string dir = CheckedSystemDirectory(options);
    UserBase users(dir, false);
    const std::optional<StoredUser> found = users.Find(*name);
    if (!found) NoSuchUser(*name);
    const UserRecord& record = found->record;
    RefuseWhileOnNode(dir, record.name);
    SysopHost host(dir, users);
    const bool alias_mode = LoadAliasMode(host);
    std::optional<std::int64_t> dropped;
    BusyFlag busy(DataPath(host, kBusyFile));
    if (!StepLeft(host) && PendingOn(host, record, alias_mode) == 0) {
      // Nothing of the user's in the curse files: they stay untouched, and
      // no node in Grimbo (which holds the flag for its run) is waited for.
      dropped = 0;
    } else {
      TakeFlag(host, busy);
      if (!RecoverCurseFiles(host, kLogPrefix))
        throw CLI::RuntimeError(
            "a step a node left in the curse files cannot be finished (SYSTEM.LOG says why); "
            "nothing changed",
            1);
      // Once more: the user may have called while the flag was waited for.
      RefuseWhileOnNode(dir, record.name);
    }
    if (!users.Remove(record.name)) NoSuchUser(*name);
    if (busy.held()) dropped = DropPendingCurses(host, record, alias_mode);
    host.LogLine(0, kLogPrefix + std::string("The sysop deleted the user ") + record.name + "; " +
                        (dropped ? Curses(*dropped) + " on them dropped"
                                 : "the pending curses on them stay in GRIMBO.CRS"));
    if (!dropped)
      throw CLI::RuntimeError("\"" + PrintableName(record.name) +
                                  "\" is deleted, but the curses pending on them stay in "
                                  "GRIMBO.CRS (SYSTEM.LOG says why)",
                              1);
    std::cout << "Deleted \"" << PrintableName(record.name) << "\"; " << Curses(*dropped)
              << " on them dropped.\n";
  }));
}

}  // namespace grimbo
