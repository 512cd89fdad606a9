// The scripted host.
#include "tests/support/test_host.h"

#include <utility>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <ini.h>

#include "host/ascii_case.h"
#include "host/fuzzy_match.h"
#include "tests/support/file_bytes.h"

namespace grimbo::testing {

// The in-place tag builds the TempDir inside the optional, since it can be neither copied nor
// moved. It exists before SetUp asks for its path.
TestHost::TestHost() : own_dir_(std::in_place) { SetUp(own_dir_->path()); }

TestHost::TestHost(std::string system_dir) { SetUp(std::move(system_dir)); }

void TestHost::SetUp(std::string system_dir) {
  dir_ = std::move(system_dir);
  // PathOf joins system_path and a file name with nothing between them, so the slash has to be
  // here; dir_ stays without it.
  data_.system_path = dir_ + "/";
  data_.user.name = "Test Caller";
  data_.user.terminal_flags = kAnsiTerminalFlag;
  data_.user.security_level = 10;
  data_.node = 1;
  data_.node_count = 4;
}

// A failed step returns before marks or limits_changed are touched. Otherwise the marks of other
// tokens go first: with A/1 and A/2 stored, committing A/3 leaves three marks, while committing
// B/3 leaves B/3 alone.
StoreResult TestHost::CommitLimits(const StoreMark& mark) {
  if (Faults()->Before(FileStep::kCommit, "USERS.DB") != 0) return commit_failure;
  std::erase_if(marks, [&](const StoreMark& m) { return m.token != mark.token; });
  marks.push_back(mark);
  ++limits_changed;
  return StoreResult::kStored;
}

// On a failed step records keeps what it held; a token without marks is a success with an empty
// list.
bool TestHost::ReadMarks(std::string_view token, std::vector<std::int64_t>& records) {
  if (Faults()->Before(FileStep::kQuery, "USERS.DB") != 0) return false;
  records.clear();
  for (const StoreMark& m : marks)
    if (m.token == token) records.push_back(m.record);
  return true;
}

void TestHost::Schedule(Key key) {
  // upper_bound puts a key behind those of the same time, so "ab" typed for one moment arrives as
  // a, then b. TakeDue looks just at the front and relies on this order.
  auto at = std::upper_bound(keys_.begin(), keys_.end(), key.at_ms,
                             [](std::uint32_t t, const Key& k) { return t < k.at_ms; });
  keys_.insert(at, key);
}

void TestHost::Type(std::string_view chars) { TypeAt(now_ms_, chars); }

void TestHost::TypeAt(std::uint32_t at_ms, std::string_view chars) {
  // Without the unsigned char step a byte such as 0xE9 could become a negative code instead of
  // 233.
  for (char c : chars) Schedule({at_ms, static_cast<unsigned char>(c), false});
}

void TestHost::LocalKey(std::uint8_t scan_code) { LocalKeyAt(now_ms_, scan_code); }

void TestHost::LocalKeyAt(std::uint32_t at_ms, std::uint8_t scan_code) {
  Schedule({at_ms, scan_code, true});
}

bool TestHost::TakeDue(Key& out) {
  while (!keys_.empty() && keys_.front().at_ms <= now_ms_) {
    Key key = keys_.front();
    // The key leaves the queue before the hook runs, so a hook that itself polls for keys does not
    // meet it again.
    keys_.pop_front();
    if (key.local) {
      // The hook gets the scan code in the high byte, 0x3B as 0x3B00. An answer of 1 means it used
      // the key up, and the search goes on with the next due one.
      if (const Handler& hook = handler(kKeyHook); hook && hook(key.code << 8) == 1) continue;
    }
    out = key;
    return true;
  }
  return false;
}

int TestHost::PollKey() {
  Key key{};
  if (TakeDue(key)) {
    key_source_ = key.local ? 0 : 1;
    last_key_ms_ = now_ms_;
    return key.code;
  }
  // Nothing left to type: after a minute of virtual silence the caller is gone.
  if (keys_.empty() && now_ms_ - last_key_ms_ > 60000) EndModule("hang-up");
  // This step lets a polling loop reach keys scheduled for later: from time 0, a key at 500 comes
  // after 500 empty polls.
  ++now_ms_;
  return 0;
}

// The clock jumps to the front key's time, so that key is due and each round takes at least one
// from the queue. A local key that the hook declines is dropped here, and the wait goes on for a
// caller's key.
int TestHost::WaitKey() {
  for (;;) {
    if (keys_.empty()) EndModule("hang-up");
    // max keeps the clock from running backwards when the front key is overdue.
    now_ms_ = std::max(now_ms_, keys_.front().at_ms);
    Key key{};
    if (TakeDue(key) && !key.local) {
      last_key_ms_ = now_ms_;
      return key.code;
    }
  }
}

void TestHost::LogLine(int /*level*/, std::string_view text) { log.emplace_back(text); }

void TestHost::AddUser(std::string name, std::string alias) {
  UserRecord u;
  u.name = std::move(name);
  u.alias = std::move(alias);
  users.push_back(u);
  data_.user_count = static_cast<std::int32_t>(users.size());
}

void TestHost::DelayScript(std::uint32_t milliseconds) {
  // One shift for all keys keeps the queue sorted.
  for (Key& key : keys_) key.at_ms += milliseconds;
}

void TestHost::PauseForOtherNode(std::uint32_t milliseconds) {
  ++other_node_pauses;
  other_node_ms += milliseconds;
  // The callback sees a total that includes this pause, while the clock still stands at its start.
  if (on_other_node_pause) on_other_node_pause(other_node_ms);
  Pause(milliseconds);
}

std::int32_t TestHost::SyncKbToday() {
  data_.user.kb_downloaded_today += kb_stored_elsewhere;
  // Handing over the amount also zeroes it, so a second call adds nothing and returns 0.
  return std::exchange(kb_stored_elsewhere, 0);
}

bool TestHost::ReadUserRecord(UserRecord& record, std::int32_t record_number) {
  // The sign is tested before the cast, which would turn -1 into a huge index. On false, record is
  // left as it was.
  if (record_number < 0 || static_cast<std::size_t>(record_number) >= users.size() ||
      unreadable_records.count(record_number))
    return false;
  record = users[static_cast<std::size_t>(record_number)];
  return true;
}

int TestHost::FuzzyMatch(std::string_view text, std::string_view pattern, int rate) {
  return FuzzyMatchRule(text, pattern, rate);
}

void TestHost::RunMenuFunction(int function, std::string_view data) {
  if (function != 60) return;
  menu_calls.emplace_back(data);
  if (on_menu_function) on_menu_function(data);
}

// The board's lookup rule, read with inih here so that TestHost needs no
// code of the node host: the first line naming the key wins, case ignored.
bool TestHost::ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                               std::size_t max) {
  // inih's C callback carries one user pointer and the lambda can capture nothing, so the search
  // state travels in this struct.
  struct Lookup {
    std::string_view key;
    std::string* value;
    std::size_t max;
    bool found = false;
  } lookup{key, &value, max};
  value.clear();
  // The result is not looked at: a file that cannot be opened ends like a missing key, with false
  // and an empty value. The section goes unused, so a key matches in whichever section it stands.
  ini_parse(
      file.c_str(),
      [](void* user, const char*, const char* name, const char* text) {
        auto* l = static_cast<Lookup*>(user);
        if (l->found || name == nullptr || !EqualIgnoringCase(name, l->key)) return 1;
        l->found = true;
        *l->value = std::string(text ? text : "").substr(0, l->max);
        return 1;
      },
      &lookup);
  return lookup.found;
}

std::uint32_t TestHost::TickCount() {
  // A tick is 54925 microseconds: 60000 ms give 1092 ticks. The product needs 64 bits, as 32 would
  // overflow after about 71 minutes.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now_ms_) * 1000 / 54925);
}

void TestHost::WriteFile(std::string_view file, std::string_view bytes) const {
  std::ofstream out(PathOf(file), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestHost::ReadFile(std::string_view file) const { return WholeFile(PathOf(file)); }

bool TestHost::Exists(std::string_view file) const { return std::filesystem::exists(PathOf(file)); }

}  // namespace grimbo::testing
