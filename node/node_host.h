// NodeHost: HostServices over a real terminal and the board's user base; the
// board's host as a caller on one node meets it.
//
// All output lands in the ScreenModel; the renderer sends the terminal what
// changed at every wait for a key, every Pause, every "\t" and at the end.
// PollKey waits a few milliseconds in poll() when nothing came, so a
// module's tight polling loop idles near 0% of a core. In a local call the
// terminal's cursor, Home, End, Insert and Delete keys are the node's
// keyboard: offered to the type-6 hook first, else delivered as scan codes
// with KeySource 0. A UTF-8 terminal's characters come to the module as
// CP437 keys; one that CP437 lacks is dropped.
//
// A call ends early when the caller hangs up, sits idle past the board's
// IdleMinutes, runs out of time or is kicked by the sysop: the host calls
// the module's type-7 handler, logs why, stores the limits and unwinds the
// module. The caller is warned on row 25 (the row the modules leave free) a
// minute before the idle limit (half of it when it is a minute or less) and
// at 5 and 1 minutes left, and reads there why the call ended.
//
// The call's control channel (CallChannel) is served at every wait: the
// sysop's spy sees the screen as the caller does, say shows a line on row 25
// for a few seconds or until the next key, kick ends the call, and the call
// says whose it is (so no user is deleted while on a node). Minutes left
// and KB downloaded today are stored in USERS.DB at UserLimitsChanged and at
// the end of every module, together with an alias a module filled in. A
// security level the limits table lacks gets BOARD.INI's default row. A
// caller without ANSI is sent plain text and line ends only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/user_base.h"
#include "host/screen_host.h"
#include "host/utf8_cp437.h"
#include "line/terminal.h"
#include "node/call_channel.h"
#include "node/call_clock.h"
#include "node/key_decoder.h"
#include "node/module_registry.h"
#include "node/node_call_lock.h"
#include "node/renderer.h"
#include "node/system_log.h"

namespace grimbo {

struct CallSetup {
  std::string dir;  ///< the system directory
  int node = 1;
  int node_count = 1;
  int idle_minutes = kDefaultIdleMinutes;
  int fuzzy_rate = kDefaultFuzzyRate;
  RenderOptions render;
  std::optional<int> time_left;  ///< minutes for this call; else the user's minutes left today
  std::chrono::seconds write_stall{60};  ///< output that makes no progress this long is a hang-up
  CallClock::Now now = [] { return std::chrono::steady_clock::now(); };
  /// The node's lock, already held (the command took it, or the server
  /// handed it over); none: the host takes it, and refuses a node that
  /// another call holds (NodeInUseError).
  std::shared_ptr<NodeCallLock> node_lock;
};

/// A node that another live call holds; what() is the one line to show.
struct NodeInUseError : std::runtime_error {
  explicit NodeInUseError(int node) : std::runtime_error(NodeInUseText(node)) {}
};

class NodeHost : public ScreenHost {
 public:
  /// A call of user on the node. The user's daily counters start afresh on
  /// a new day.
  NodeHost(Terminal& terminal, UserBase& users, StoredUser user, const CallSetup& setup);
  ~NodeHost() override;
  NodeHost(const NodeHost&) = delete;
  NodeHost& operator=(const NodeHost&) = delete;

  /// Runs the module as the board does and stores the limits after it;
  /// false when the call is over (the reason is in ended() and the log).
  /// An unknown name is logged and gives true.
  bool RunModule(const std::string& name, const std::vector<std::string>& args);
  /// Why the call ended early; empty while it goes on.
  const std::string& ended() const { return ended_; }
  /// What the caller read of why the call ended (CP437); empty when it did
  /// not end early or the line was gone.
  const std::string& farewell() const { return farewell_; }
  /// Writes minutes left and KB downloaded today (and a changed alias).
  void StoreLimits();

  // HostServices
  HostData& Data() override { return data_; }
  void PutChar(char c) override;
  void PutGlyphs(std::string_view text) override;
  int PollKey() override;
  int KeySource() override { return key_source_; }
  void Pause(std::uint32_t milliseconds) override;
  void LogLine(int level, std::string_view text) override;
  int TimeLeft() override { return clock_.TimeLeft(); }
  void AdjustTime(int minutes) override { clock_.AdjustTime(minutes); }
  void UserLimitsChanged() override;
  StoreResult CommitLimits(const StoreMark& mark) override;
  bool ReadMarks(std::string_view token, std::vector<std::int64_t>& records) override;
  bool ReadUserRecord(UserRecord& record, std::int32_t record_number) override;
  std::int32_t SyncKbToday() override;
  int FuzzyMatch(std::string_view text, std::string_view pattern, int rate) override;
  void RunMenuFunction(int function, std::string_view data) override;
  bool ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                       std::size_t max) override;
  std::uint32_t TickCount() override {
    // A module that looks at the clock between polls is timing something:
    // its polls go on answering within kPollWait.
    empty_polls_ = std::min(empty_polls_, 1);
    return clock_.TickCount();
  }

 protected:
  int WaitKey() override;
  void Flush() override;

 private:
  /// What the call changed since it last stored, added to stored.
  void AddChanges(StoredUser& stored) const;
  /// The counters in hand are the stored ones now.
  void ChangesStored();
  /// A caller without ANSI: byte as plain text (a glyph, or for a control
  /// byte its line end) for the next Flush.
  void Teletype(std::uint8_t byte, bool glyph);
  /// Gives the caller's level the default row when the table lacks it.
  void AddDefaultLimit();
  /// Serves the control channel, then ends the module when the line is
  /// gone, the sysop kicked the call, the time is up or, for key waits, the
  /// caller sat idle too long; warns before the limits.
  void CheckCall(bool waiting_for_key);
  /// Ends the module with why for the log and farewell (CP437) for the caller.
  [[noreturn]] void EndCall(const std::string& why, std::string farewell);
  /// The answer to one message of the control channel.
  std::string AnswerChannel(ChannelAsk ask, std::string_view payload);
  /// A CP437 line on row 25 until the time given (forever when max) or,
  /// with until_key, the next key; a plain terminal gets it as a line.
  void ShowNote(std::string_view text, std::chrono::steady_clock::duration shown, bool until_key);
  /// How long a wait for a key may sleep: until a limit, a warning or the
  /// end of a note, whichever comes first.
  std::chrono::milliseconds KeyWait() const;
  /// How long before the idle limit the caller is warned.
  std::chrono::steady_clock::duration IdleWarning() const;
  /// Takes the note away when its time is over.
  void ExpireNote();
  /// What the caller sees: the screen model with the note over row 25.
  ScreenModel Shown() const;
  /// A module of menu function 60 while it runs: it has handlers of its own
  /// and stands in running_; the caller's come back however it ends.
  class NestedModule;
  /// Reads what the caller typed within wait into keys_.
  void ReadKeys(std::chrono::milliseconds wait);
  /// The next key of keys_ that no hook takes; false when none is left.
  bool NextKey(DecodedKey& key);

  Terminal& terminal_;
  UserBase& users_;
  /// Held for the whole call: the node is this call's alone, and who tells
  /// a live node from a stale slot.
  std::shared_ptr<NodeCallLock> call_lock_;
  HostData data_;
  std::string stored_alias_;
  /// The counters as this call last read or stored them: a store adds what
  /// the call changed since, so another call's changes of the same user
  /// (a logon check on another node, a payment) are never overwritten.
  std::int32_t stored_kb_ = 0;
  std::int32_t stored_minutes_ = 0;
  std::chrono::minutes idle_limit_;
  CallClock clock_;
  Renderer renderer_;
  SystemLog log_;
  KeyDecoder decoder_;
  Utf8Keys utf8_keys_;  ///< a UTF-8 terminal's keys as CP437
  std::deque<DecodedKey> keys_;
  /// The modules running now, outermost first; menu function 60 refuses one
  /// of them.
  std::vector<ModuleEntry> running_;
  bool restore_set_ = false;
  /// Empty polls in a row, with no look at the clock between them.
  int empty_polls_ = 0;
  int key_source_ = 1;
  std::string ended_;
  /// The caller's terminal shows no ANSI: the text goes out as plain text
  /// and line ends, never the rendered screen.
  bool plain_;
  std::string plain_out_;
  std::optional<CallChannel> channel_;
  struct Note {
    std::string text;  ///< CP437
    CallClock::TimePoint until;
    bool until_key = true;
  };
  std::optional<Note> note_;
  std::string kick_;      ///< the reason of a kick not acted on yet
  std::string farewell_;  ///< why the call ended, for the caller
  bool idle_warned_ = false;
  int time_warned_ = 0;  ///< the minutes left at the last warning
  CallClock::TimePoint keys_logged_{};
};

}  // namespace grimbo
