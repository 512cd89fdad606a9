// The host of one node in the stress run: a scripted caller on the shared
// system directory, with the board's real user base behind it.
//
// It is the scripted TestHost with three things of a board's host added: the
// user records come from USERS.DB, UserLimitsChanged and CommitLimits store
// what the module changed into USERS.DB (as a change of the stored counters,
// inside one transaction, so two nodes working on one user never lose each
// other's changes; CommitLimits with its mark), and every log line also goes
// to SYSTEM.LOG.
//
// Besides, it writes a journal that the audit of the run reads: what it
// stored, and when, in one write per line, so a process killed at any point
// leaves whole lines behind. A curse is traced by its curser's name, a tag
// unique to the round that placed it (CurseTag).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/user_base.h"
#include "node/system_log.h"
#include "tests/support/test_host.h"

namespace grimbo::testing {

/// Who placed a curse, on whom and where: the curser's name of its record.
struct CurseTag {
  int slot = 0;        ///< worker slot, from 0
  int generation = 0;  ///< how many workers of the slot were killed before
  int round = 0;
  int victim = 0;  ///< index into StressVictims()
  int part = 0;

  std::string Text() const;
  static std::optional<CurseTag> Parse(std::string_view text);
};

/// The journal's kinds of line, one letter each.
enum JournalKind : char {
  kPaid = 'G',             ///< GRIMBO stored the caller's payment for its curse
  kStoring = 'P',          ///< GR_CHECK is about to store a curse's damage
  kApplied = 'A',          ///< the damage of that curse is in USERS.DB
  kWaited = 'W',           ///< GR_CHECK waits for Enter after that curse
  kRefusedLogged = 'R',    ///< refused for the busy flag, and the log says so
  kRefusedSilent = 'U',    ///< refused, with no log line
  kFalseRefusal = 'L',     ///< a refusal line, yet the module went on
  kTakenOver = 'O',        ///< the log says a dead node's flag was taken over
  kRecovered = 'V',        ///< the log says a left GRIMBO.TMP was recovered or put back
  kNotPlaced = 'N',        ///< GRIMBO ran, yet the caller paid for no curse
  kWrongNotice = 'X',      ///< the notice names another part than the tag
  kHungUp = 'E',           ///< the host had to end the module: the script ran out
  kFault = 'F',            ///< the worker itself failed (text says what)
  kNotPlacedLogged = 'n',  ///< GRIMBO placed nothing, and the log says why (a failing step)
  kFlagWait = 'T',         ///< a shared-play step had the busy flag after so many microseconds
};

/// Appends lines "<kind> <text>" to one file, each in one write.
class Journal {
 public:
  explicit Journal(const std::string& path);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  void Write(JournalKind kind, std::string_view text) const;

 private:
  int fd_;
};

enum class StressRole { kCurse, kCheck };

struct StressNode {
  std::string dir;  ///< the system directory
  int node = 1;
  int node_count = 8;
  int think_us = 0;  ///< real time the caller takes to read a curse notice
};

class StressHost : public TestHost {
 public:
  StressHost(const StressNode& node, UserBase& users, const StoredUser& caller, StressRole role,
             const Journal& journal);

  /// Lookups of GRIMBO.INI so far but SharedPlay (read first): one node at
  /// a time, both modules load their configuration only once they hold the
  /// busy flag, so none means they were refused.
  int config_reads() const { return config_reads_; }

  bool ReadUserRecord(UserRecord& record, std::int32_t record_number) override;
  void UserLimitsChanged() override;
  StoreResult CommitLimits(const StoreMark& mark) override;
  bool ReadMarks(std::string_view token, std::vector<std::int64_t>& records) override;
  std::int32_t SyncKbToday() override;
  void LogLine(int level, std::string_view text) override;
  bool ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                       std::size_t max) override;
  /// The other node is a real process: real time passes, as well as the
  /// script's.
  void PauseForOtherNode(std::uint32_t milliseconds) override;

 protected:
  int WaitKey() override;

 private:
  /// Stores what the module changed since the last store, with mark when
  /// given (and what became of it).
  StoreResult StoreChange(const StoreMark* mark);
  /// The tag of the curser that the notice on the screen names.
  std::optional<CurseTag> NoticeTag() const;

  UserBase& users_;
  StressRole role_;
  const Journal& journal_;
  SystemLog system_log_;
  int think_us_;
  std::int32_t stored_kb_;
  std::int32_t stored_minutes_;
  std::string waiting_tag_;  ///< the curse whose notice waits for Enter
  int config_reads_ = 0;
};

}  // namespace grimbo::testing
