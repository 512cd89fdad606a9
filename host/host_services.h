// HostServices: the one interface through which a module reaches the caller's
// screen and keys, the user records, the caller's limits, the system log, the
// configuration lookup, handlers, menu functions and the tick count.
//
// Modules are handed a HostServices& and never know which host they run on:
// NodeHost (a real terminal and user base) or TestHost (a scripted one).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_faults.h"

namespace grimbo {

/// The terminal flag a board sets for an ANSI terminal.
inline constexpr std::uint16_t kAnsiTerminalFlag = 0x0002;
/// Terminal flags; any of the three marks an ANSI terminal.
inline constexpr std::uint16_t kAnsiTerminalFlags = kAnsiTerminalFlag | 0x2000 | 0x4000;

/// A board's defaults: minutes without a key before the host ends a module,
/// and the percent of likeness at which a fuzzy name search matches.
inline constexpr int kDefaultIdleMinutes = 5;
inline constexpr int kDefaultFuzzyRate = 70;

/// A user as the host keeps it. Modules may write alias and kb_downloaded_today
/// of the current user only.
struct UserRecord {
  std::string name;
  std::string alias;
  std::int16_t security_level = 0;
  std::uint16_t terminal_flags = 0;
  std::int32_t kb_downloaded_today = 0;
};

inline bool HasAnsi(const UserRecord& u) { return (u.terminal_flags & kAnsiTerminalFlags) != 0; }

struct SecurityLimit {
  std::int16_t security_level = 0;
  std::int16_t kb_per_day = 0;
  std::int16_t minutes_per_day = 0;
};

/// The host data a module reads at any time.
struct HostData {
  UserRecord user;                    ///< the current caller
  std::vector<SecurityLimit> limits;  ///< the security-limits table
  std::int32_t user_count = 0;        ///< number of user records
  int node = 1;                       ///< this node's number, from 1
  std::string system_path;            ///< ends with '/'
  int node_count = 1;
  int fuzzy_rate = kDefaultFuzzyRate;  ///< percent, passed to FuzzyMatch
};

enum HandlerType : int { kKeyHook = 6, kCleanup = 7 };

/// Type 6 gets each console key (scan code in the high byte) and returns 1 to
/// take it; type 7 is called, argument 0, when the host ends the module.
using Handler = std::function<int(int)>;

/// A step of the curse files that a store of the host carries with it: the
/// token names one logon check or one placement, record the curse in it.
struct StoreMark {
  std::string token;
  std::int64_t record = 0;
};

/// What became of a store with a mark.
enum class StoreResult {
  kStored,
  /// Nothing stored, and nothing of the attempt can come back later (the
  /// store was busy, or it failed and a synced write went through after).
  kFailed,
  /// It failed, and whether it reached the disk only the next opener of the
  /// store can tell: the step must be left to the next holder of the flag.
  kUnsettled,
};

/// Thrown by the host, out of any host call, after it has run the type-7
/// handler, to end a module early (hang-up, idle, time used up). Module code
/// lets it pass: RAII releases what the module holds.
struct ModuleEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  virtual HostData& Data() = 0;

  // Screen. Every byte of text goes through the host's control-byte rules:
  // "\f" clears, "\n" ends a line, "\t" waits for Enter, 0x07 and 0x06 take no
  // cell; other bytes are drawn as their CP437 glyphs.
  virtual void PutChar(char c) = 0;
  virtual void PutString(std::string_view text) = 0;
  /// Writes text as glyphs: every byte takes a cell and none acts as a
  /// control byte. For names and other texts that come from outside, so a
  /// TAB, form feed or line end in a name is shown, never obeyed.
  virtual void PutGlyphs(std::string_view text) = 0;
  /// Formats as C printf does and writes the result.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void GotoXY(int column, int row) = 0;
  virtual void SetColour(std::uint8_t attribute) = 0;

  // Keys.
  /// Reads a line with echo; at most max - 1 characters. Mode 0 is plain.
  virtual std::string InputLine(int max, int mode) = 0;
  virtual bool AskYesNo(bool default_yes) = 0;
  /// The waiting key, 0 if none: a character byte, or a console scan code.
  virtual int PollKey() = 0;
  /// Non-zero when the last PollKey key was a character, 0 for a scan code.
  virtual int KeySource() = 0;
  virtual void Pause(std::uint32_t milliseconds) = 0;
  /// A pause while another node holds what this one needs next (the busy
  /// flag). As Pause on a board; a host whose clock is not the real one
  /// waits real time here, since the other node is a real process.
  virtual void PauseForOtherNode(std::uint32_t milliseconds) { Pause(milliseconds); }

  /// One system-log line. The text is finished text, never a format.
  virtual void LogLine(int level, std::string_view text) = 0;

  // The caller's limits.
  virtual int TimeLeft() = 0;
  virtual void AdjustTime(int minutes) = 0;
  virtual void UserLimitsChanged() = 0;
  /// Stores what UserLimitsChanged stores (time left, KB downloaded today,
  /// a filled alias) and mark in one transaction: both or neither. On a
  /// failure (the host logs why) the host makes sure nothing of the attempt
  /// can come back later, or says kUnsettled when it cannot. Marks of other
  /// tokens may go in the same transaction: whoever stores a new mark has
  /// finished every earlier step.
  virtual StoreResult CommitLimits(const StoreMark& mark) = 0;
  /// The records stored with marks of token, in any order, as the disk
  /// holds them; false when the store cannot be read (or, after a
  /// kUnsettled store, cannot yet be known).
  virtual bool ReadMarks(std::string_view token, std::vector<std::int64_t>& records) = 0;
  /// Adds to the caller's KB downloaded today (Data().user) what other calls
  /// of the same caller stored since this one last read or stored it, and
  /// returns that; 0 when there is none, or the host keeps no such store.
  virtual std::int32_t SyncKbToday() { return 0; }
  /// The fault plan of a test host; none on a board.
  virtual FileFaults* Faults() { return nullptr; }

  /// Fills record with user record_number (from 0); false when it cannot.
  virtual bool ReadUserRecord(UserRecord& record, std::int32_t record_number) = 0;
  /// -1 when pattern does not match text, else a non-negative value.
  virtual int FuzzyMatch(std::string_view text, std::string_view pattern, int rate) = 0;

  virtual bool InstallHandler(HandlerType type, Handler handler) = 0;
  virtual bool RemoveHandler(HandlerType type) = 0;

  /// Function 60 runs the module named by the first word of data.
  virtual void RunMenuFunction(int function, std::string_view data) = 0;

  /// Copies at most max characters of the key's value into value; true when
  /// the key was found. A missing key leaves value empty.
  virtual bool ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                               std::size_t max) = 0;

  /// Timer ticks of 54.925 ms from a monotonic clock; wraps at 2^32.
  virtual std::uint32_t TickCount() = 0;
};

}  // namespace grimbo
