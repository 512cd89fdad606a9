// TestHost: a HostServices on a ScreenModel for unit tests.
//
// Keys are scripted and arrive at given times on a virtual clock in
// milliseconds. PollKey advances the clock by 1 ms when nothing is due,
// Pause and every wait advance it by what they wait; nothing sleeps. When the
// script is used up, a wait for a key is a hang-up: the host runs the type-7
// handler and throws ModuleEnded, as a board's host does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen_host.h"
#include "tests/support/fault_plan.h"
#include "tests/support/temp_dir.h"

namespace grimbo::testing {

class TestHost : public ScreenHost {
 public:
  /// A host on a fresh system directory of its own, removed with the host.
  TestHost();
  /// A host on a system directory that is not the host's: nothing is made or
  /// removed, so a node process that is killed leaves nothing behind.
  explicit TestHost(std::string system_dir);
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // --- the script -------------------------------------------------------
  /// Characters from the caller's terminal, all arriving at at_ms (default:
  /// the present).
  void Type(std::string_view chars);
  void TypeAt(std::uint32_t at_ms, std::string_view chars);
  /// A key of the node's keyboard, by scan code: offered to the type-6 hook,
  /// else delivered by PollKey with KeySource 0.
  void LocalKey(std::uint8_t scan_code);
  void LocalKeyAt(std::uint32_t at_ms, std::uint8_t scan_code);
  bool ScriptDone() const { return keys_.empty(); }

  // --- the world --------------------------------------------------------
  /// Adds a user record and counts it in the host data.
  void AddUser(std::string name, std::string alias = "");
  std::vector<UserRecord> users;
  std::set<std::int32_t> unreadable_records;

  int minutes_left = 60;
  /// KB that another call of the same caller stored meanwhile: the next
  /// SyncKbToday adds them to the caller's count.
  std::int32_t kb_stored_elsewhere = 0;
  /// UserLimitsChanged and CommitLimits calls that stored.
  int limits_changed = 0;
  /// The marks stored with CommitLimits, as a user base keeps them.
  std::vector<StoreMark> marks;
  /// What a commit step that the fault plan fails gives.
  StoreResult commit_failure = StoreResult::kFailed;
  /// Every file step and store of the modules goes through it.
  FaultPlan faults;
  /// When set, the steps go to it instead: a layer over faults that also
  /// records them (the power-cut runs).
  FileFaults* faults_layer = nullptr;
  std::vector<std::string> log;
  /// Pauses while another node held the busy flag, and what they add up to.
  int other_node_pauses = 0;
  std::uint32_t other_node_ms = 0;
  std::function<void(std::uint32_t waited_ms)> on_other_node_pause;
  std::vector<std::string> menu_calls;
  std::function<void(std::string_view)> on_menu_function;

  std::uint32_t now_ms() const { return now_ms_; }
  const std::string& dir() const { return dir_; }
  std::string PathOf(std::string_view file) const { return data_.system_path + std::string(file); }
  void WriteFile(std::string_view file, std::string_view bytes) const;
  std::string ReadFile(std::string_view file) const;
  bool Exists(std::string_view file) const;
  void WriteIni(std::string_view text) const { WriteFile("GRIMBO.INI", text); }

  // --- HostServices -----------------------------------------------------
  HostData& Data() override { return data_; }
  int PollKey() override;
  int KeySource() override { return key_source_; }
  void Pause(std::uint32_t milliseconds) override { now_ms_ += milliseconds; }
  /// Counted, then seen by on_other_node_pause (which may let the other
  /// node's flag go), then a Pause.
  void PauseForOtherNode(std::uint32_t milliseconds) override;
  void LogLine(int level, std::string_view text) override;
  int TimeLeft() override { return minutes_left; }
  void AdjustTime(int minutes) override { minutes_left += minutes; }
  void UserLimitsChanged() override { ++limits_changed; }
  /// The fault plan may fail it (as a commit step, with commit_failure);
  /// else counted and marked.
  StoreResult CommitLimits(const StoreMark& mark) override;
  bool ReadMarks(std::string_view token, std::vector<std::int64_t>& records) override;
  FileFaults* Faults() override { return faults_layer ? faults_layer : &faults; }
  bool ReadUserRecord(UserRecord& record, std::int32_t record_number) override;
  std::int32_t SyncKbToday() override;
  int FuzzyMatch(std::string_view text, std::string_view pattern, int rate) override;
  void RunMenuFunction(int function, std::string_view data) override;
  bool ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                       std::size_t max) override;
  std::uint32_t TickCount() override;

 protected:
  int WaitKey() override;
  /// The keys still to come arrive so much later: a caller who waited with
  /// the node types the rest later too.
  void DelayScript(std::uint32_t milliseconds);

 private:
  struct Key {
    std::uint32_t at_ms;
    int code;
    bool local;
  };
  void Schedule(Key key);
  /// Takes the next key if it is due; local keys go to the hook first.
  bool TakeDue(Key& out);

  /// The caller and node every host starts with, on system_dir.
  void SetUp(std::string system_dir);

  HostData data_;
  std::optional<TempDir> own_dir_;  ///< made and removed by the host, or none
  std::string dir_;                 ///< the system directory
  std::deque<Key> keys_;
  std::uint32_t now_ms_ = 0;
  std::uint32_t last_key_ms_ = 0;
  int key_source_ = 1;
};

}  // namespace grimbo::testing
