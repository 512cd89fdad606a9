// The stress run's node host and its journal.
#include "tests/support/stress_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "common/body_part.h"

namespace grimbo::testing {
namespace {

// Plays one scripted caller against the shared user base and leaves the trail that the audit
// follows. The module changes its own copy of the caller's counters, while the host remembers them
// as last stored and writes only the difference. During a logon check CommitLimits reads the tag
// off the notice on the screen, journals before and after the store, and leaves the tag for
// WaitKey to journal. The user base and the journal are held by reference, so both must outlive
// the host.
constexpr std::string_view kCursedYou = " has cursed you in the ";

}  // namespace

// Slot 3, generation 1, round 12, victim 4, part 2 give "S03G0001R00012V04P2". The widths are
// minimums here but maximums in Parse, so a tag reads back only while slot and victim stay below
// 100, generation below 10000, round below 100000 and part is one digit.
std::string CurseTag::Text() const {
  char text[32];
  std::snprintf(text, sizeof text, "S%02dG%04dR%05dV%02dP%d", slot, generation, round, victim,
                part);
  return text;
}

std::optional<CurseTag> CurseTag::Parse(std::string_view text) {
  CurseTag tag;
  int used = 0;
  const std::string copy(text);
  // %n is not counted in the result, so five means that every number was read; the length it
  // stores then rules out trailing text.
  if (std::sscanf(copy.c_str(), "S%2dG%4dR%5dV%2dP%1d%n", &tag.slot, &tag.generation, &tag.round,
                  &tag.victim, &tag.part, &used) != 5 ||
      static_cast<std::size_t>(used) != copy.size())
    return std::nullopt;
  // Only the one spelling Text() writes is a tag.
  if (tag.Text() != copy || !IsBodyPart(tag.part)) return std::nullopt;
  return tag;
}

Journal::Journal(const std::string& path)
    : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}

Journal::~Journal() {
  if (fd_ >= 0) close(fd_);
}

void Journal::Write(JournalKind kind, std::string_view text) const {
  std::string line(1, static_cast<char>(kind));
  line += ' ';
  line += text;
  line += '\n';
  if (fd_ >= 0 && write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::perror("stress journal");
}

StressHost::StressHost(const StressNode& node, UserBase& users, const StoredUser& caller,
                       StressRole role, const Journal& journal)
    : TestHost(node.dir),
      users_(users),
      role_(role),
      journal_(journal),
      system_log_(node.dir, node.node),
      think_us_(node.think_us),
      stored_kb_(caller.record.kb_downloaded_today),
      stored_minutes_(caller.minutes_left) {
  HostData& data = Data();
  data.system_path = node.dir + "/";
  data.node = node.node;
  data.node_count = node.node_count;
  data.user = caller.record;
  data.limits = users.Limits();
  data.user_count = users.Count();
  minutes_left = caller.minutes_left;
  faults.on_flag_taken = [this](std::int64_t waited_us) {
    journal_.Write(kFlagWait, std::to_string(waited_us));
  };
}

void StressHost::PauseForOtherNode(std::uint32_t milliseconds) {
  usleep(static_cast<useconds_t>(milliseconds) * 1000);
  TestHost::PauseForOtherNode(milliseconds);
  DelayScript(milliseconds);  // the caller's next keys wait for the screen too
}

bool StressHost::ReadUserRecord(UserRecord& record, std::int32_t record_number) {
  try {
    return users_.ReadRecord(record_number, record);
  } catch (const UserBaseError&) {  // busy past the timeout: unreadable, as on the board
    return false;
  }
}

// The caller starts at 100 KB and the module raises that to 150, while another node has brought
// USERS.DB to 120: the difference of 50 makes 170 there, where storing 150 outright would lose the
// other node's 20.
StoreResult StressHost::StoreChange(const StoreMark* mark) {
  const UserRecord& user = Data().user;
  const std::int32_t kb = user.kb_downloaded_today - stored_kb_;
  const std::int32_t minutes = minutes_left - stored_minutes_;
  auto change = [&](StoredUser& stored) {
    stored.record.kb_downloaded_today += kb;
    stored.minutes_left += minutes;
  };
  StoreResult stored = StoreResult::kStored;
  std::string why;
  if (mark) {
    stored = users_.StoreWithMark(user.name, change, mark->token, mark->record, why);
  } else {
    try {
      users_.Change(user.name, change);
    } catch (const UserBaseError& e) {
      why = e.what();
      stored = StoreResult::kFailed;
    }
  }
  if (stored != StoreResult::kStored) {
    journal_.Write(kFault, std::string("limits of ") + user.name + " not stored: " + why);
    return stored;
  }
  // The baseline becomes the module's own figure (150 in the example, not 170), which lets
  // SyncKbToday find the other node's share. After a failed store it stays put, so the difference
  // goes along with the next one.
  stored_kb_ = user.kb_downloaded_today;
  stored_minutes_ = minutes_left;
  return stored;
}

std::optional<CurseTag> StressHost::NoticeTag() const {
  const std::string row = screen().Text(8, 27, 53);
  const std::size_t at = row.find(kCursedYou);
  if (at == std::string::npos) return std::nullopt;
  std::optional<CurseTag> tag = CurseTag::Parse(std::string_view(row).substr(0, at));
  if (!tag) return std::nullopt;
  const std::string_view rest = std::string_view(row).substr(at + kCursedYou.size());
  // The part's word runs up to the first comma, or to the end of the row when there is none.
  if (rest.substr(0, rest.find(',')) != PartWord(tag->part)) {
    journal_.Write(kWrongNotice, tag->Text() + " notice: " + row);
  }
  return tag;
}

void StressHost::UserLimitsChanged() {
  TestHost::UserLimitsChanged();
  StoreChange(nullptr);
}

// The injected fault comes first, so a commit that fails there has stored and journalled nothing.
// For a check, kStoring is written before the store and kApplied after it: a node killed in
// between leaves a kStoring line alone, and only USERS.DB can tell whether the damage arrived.
StoreResult StressHost::CommitLimits(const StoreMark& mark) {
  if (Faults()->Before(FileStep::kCommit, "USERS.DB") != 0) return StoreResult::kFailed;
  ++limits_changed;
  if (role_ == StressRole::kCurse) {
    const StoreResult stored = StoreChange(&mark);
    if (stored == StoreResult::kStored) journal_.Write(kPaid, Data().user.name);
    return stored;
  }
  const std::optional<CurseTag> tag = NoticeTag();
  const std::string text = tag ? tag->Text() : "?" + screen().Text(8, 27, 53);
  journal_.Write(kStoring, text);
  const StoreResult stored = StoreChange(&mark);
  if (stored != StoreResult::kStored) return stored;
  journal_.Write(kApplied, text);
  waiting_tag_ = text;
  return stored;
}

// With a baseline of 150, 160 in the module and 170 in USERS.DB, 20 is added: the module gets 180
// and the baseline 170, so its own unstored 10 is still due. A missing user or a count that has
// not grown gives 0.
std::int32_t StressHost::SyncKbToday() {
  std::optional<StoredUser> found;
  try {
    found = users_.Find(Data().user.name);
  } catch (const UserBaseError&) {  // busy past the timeout: nothing learnt
  }
  if (!found || found->record.kb_downloaded_today <= stored_kb_) return 0;
  const std::int32_t added = found->record.kb_downloaded_today - stored_kb_;
  Data().user.kb_downloaded_today += added;
  stored_kb_ = found->record.kb_downloaded_today;
  return added;
}

// False means that the marks could not be read and leaves records as it was; an empty list with
// true means there are none.
bool StressHost::ReadMarks(std::string_view token, std::vector<std::int64_t>& records) {
  if (Faults()->Before(FileStep::kQuery, "USERS.DB") != 0) return false;
  try {
    records = users_.Marks(std::string(token));
    return true;
  } catch (const UserBaseError& e) {
    journal_.Write(kFault, std::string("marks not read: ") + e.what());
    return false;
  }
}

int StressHost::WaitKey() {
  // Said before the wait begins: a node killed while it waits has waited.
  if (!waiting_tag_.empty()) journal_.Write(kWaited, waiting_tag_);
  // Cleared so that later waits do not journal the same curse again.
  waiting_tag_.clear();
  if (role_ == StressRole::kCurse) return TestHost::WaitKey();
  // GR_CHECK waits for nothing but the Enter after each notice, and the
  // caller takes a moment to read it.
  if (think_us_ > 0) usleep(static_cast<useconds_t>(think_us_));
  return 13;
}

void StressHost::LogLine(int level, std::string_view text) {
  TestHost::LogLine(level, text);
  system_log_.Write(text);
}

bool StressHost::ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                                 std::size_t max) {
  if (key != "SharedPlay") ++config_reads_;  // read before the busy flag is looked at
  return TestHost::ReadConfigValue(file, key, value, max);
}

}  // namespace grimbo::testing
