// The stress audit: records, journals and USERS.DB held against each other.
#include "tests/support/stress_audit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "board/user_base.h"
#include "common/curse_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/stress_host.h"

namespace grimbo::testing {
namespace {

// Checks that the curses of a stress run were neither lost nor doubled. Audit runs an Auditor,
// which first gathers one Trace per curse tag from the record files and the journals, then judges
// the traces and compares them with USERS.DB, SYSTEM.LOG and the files left on the board. The
// order of the steps matters: CheckCurses needs complete traces, and CheckVictims needs the list
// of unseen curses that CheckCurses makes. Findings go into the StressReport as figures and
// problem lines.
constexpr std::size_t kMaxProblems = 40;

// The length of the list is the only state: with an empty list at the start, calls 1 to 40 add
// their lines, call 41 adds "... and more", and later ones add nothing. The figures of the report
// are counted apart from this, so they stay complete.
void Problem(StressReport& report, const std::string& line) {
  if (report.problems.size() < kMaxProblems)
    report.problems.push_back(line);
  else if (report.problems.size() == kMaxProblems)
    report.problems.push_back("... and more");
}

/// A field holds its text, a zero and zeros up to its end.
bool CleanField(const char (&field)[kNameField]) {
  const std::size_t n = FieldText(field).size();
  // A text as long as the field leaves no room for the closing zero.
  if (n >= kNameField) return false;
  return std::all_of(field + n, field + kNameField, [](char c) { return c == '\0'; });
}

/// The tags of a record file in file order; a torn or strange record is a
/// problem.
std::vector<CurseTag> Tags(const std::string& bytes, const char* name, int victims,
                           StressReport& report) {
  if (bytes.size() % sizeof(CurseRecord) != 0)
    Problem(report, std::string(name) + " is " + std::to_string(bytes.size()) +
                        " bytes, not whole records (torn)");
  const std::vector<std::string>& names = StressVictims();
  std::vector<CurseTag> tags;
  // Only whole records are read; the bytes of a torn tail are reported above and then left out.
  for (std::size_t at = 0; at + sizeof(CurseRecord) <= bytes.size(); at += sizeof(CurseRecord)) {
    CurseRecord record;
    // Copied out, because a position inside the string need not be aligned for a CurseRecord.
    std::memcpy(&record, bytes.data() + at, sizeof record);
    const std::optional<CurseTag> tag = CurseTag::Parse(FieldText(record.curser));
    // The order of the tests counts: the tag must have parsed before it is read, and its victim
    // must lie below victims before it picks a name. The record's own victim and part must also
    // agree with the tag, so a record mixed from two writes is found.
    const bool sound = tag && CleanField(record.victim) && CleanField(record.curser) &&
                       IsBodyPart(record.part) && tag->victim < victims &&
                       FieldText(record.victim) == names[static_cast<std::size_t>(tag->victim)] &&
                       tag->part == record.part;
    if (!sound) {
      Problem(report, std::string(name) + " record " + std::to_string(at / sizeof record) +
                          " is not a curse of the run: victim '" +
                          std::string(FieldText(record.victim)) + "' curser '" +
                          std::string(FieldText(record.curser)) + "' part " +
                          std::to_string(record.part));
      // An unsound record counts for no curse, so the curse it should have held may be reported as
      // missing too.
      continue;
    }
    tags.push_back(*tag);
  }
  return tags;
}

// Orders the traces by the tag's text, which is also the curser's user name; CheckCursers looks a
// trace up by that name.
struct TagKey {
  std::string text;
  bool operator<(const TagKey& o) const { return text < o.text; }
};

/// What the journals say of one curse.
struct Trace {
  CurseTag tag;
  // Records in GRIMBO.STF before the drain; exactly one is right for a stored curse.
  int history = 0;
  // Records in GRIMBO.TMP and GRIMBO.CRS together, so a curse found in both counts twice.
  int pending_before = 0;
  int applied = 0;         ///< damages stored, drain included
  int applied_before = 0;  ///< before the drain
  int interrupted = 0;     ///< applications whose node died before GRIMBO.TMP was replaced
  bool paid = false;
};

struct JournalFile {
  int slot = -1;
  int generation = -1;  ///< -1: the drain
  std::string path;
};

// The directory gives the files in no fixed order. That does no harm, as each journal is followed
// by itself and the traces only add up.
std::vector<JournalFile> JournalFiles(const std::string& dir) {
  std::vector<JournalFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    JournalFile file;
    file.path = entry.path().string();
    // The drain's journal keeps slot and generation at -1. Another name must yield both numbers or
    // the file is passed over.
    if (name != "drain.jnl" &&
        std::sscanf(name.c_str(), "S%dG%d.jnl", &file.slot, &file.generation) != 2)
      continue;
    files.push_back(file);
  }
  return files;
}

class Auditor {
 public:
  // Both are held by reference and must outlive the Auditor.
  Auditor(const AuditInput& input, StressReport& report) : in_(input), report_(report) {}

  void Run() {
    ReadFiles();
    ReadJournals();
    CheckCurses();
    UserBase users(in_.board_dir, false);
    CheckVictims(users);
    CheckCursers(users);
    CheckSystemLog();
    CheckBoardAfter();
    // WaitQuantile picks by position and relies on this order.
    std::sort(report_.flag_waits_us.begin(), report_.flag_waits_us.end());
  }

 private:
  // The first mention of a tag, in a file or a journal, creates its trace with all counts at zero.
  Trace& Of(const CurseTag& tag) {
    Trace& trace = traces_[TagKey{tag.Text()}];
    trace.tag = tag;
    return trace;
  }

  bool Killed(int slot, int generation) const { return in_.killed.count({slot, generation}) > 0; }

  void ReadFiles() {
    for (const CurseTag& t : Tags(in_.before.history, "GRIMBO.STF", in_.victims, report_))
      ++Of(t).history;
    // As the next logon reads them: a left GRIMBO.TMP first, then GRIMBO.CRS.
    for (const CurseTag& t : Tags(in_.before.copy, "GRIMBO.TMP", in_.victims, report_))
      ++Of(t).pending_before;
    for (const CurseTag& t : Tags(in_.before.pending, "GRIMBO.CRS", in_.victims, report_))
      ++Of(t).pending_before;
    // The tags are dropped here; the call is made for the problems it reports.
    Tags(in_.after.pending, "GRIMBO.CRS after the drain", in_.victims, report_);
  }

  void ReadJournals() {
    for (const JournalFile& file : JournalFiles(in_.journal_dir)) ReadJournal(file);
  }

  // Follows one node through its journal. A store begun sets storing; the line that it was applied
  // moves the curse to applied; the Enter wait, or the next store, clears applied. What is left at
  // the end of the file shows where the node stopped: after storing A, applied A, waited A,
  // storing B, it is B in storing. Only a killed node may stop there.
  void ReadJournal(const JournalFile& file) {
    const bool drain = file.generation < 0;
    const bool killed = !drain && Killed(file.slot, file.generation);
    std::ifstream in(file.path);
    std::string line;
    std::optional<CurseTag> storing, applied;  // the curse in hand and how far it got
    while (std::getline(in, line)) {
      // The kind is the first character and the text starts at the third; substr(2) would throw on
      // a shorter line.
      if (line.size() < 2) continue;
      const char kind = line[0];
      const std::string text = line.substr(2);
      const std::optional<CurseTag> tag = CurseTag::Parse(text);
      // Only these four kinds must carry a tag. The others hold a module name, a number or a
      // message, for which a failed parse is no fault.
      const bool traced = kind == kPaid || kind == kStoring || kind == kApplied || kind == kWaited;
      if (traced && !tag) {
        Problem(report_, "a notice or payment names no curse of the run: " + line);
        continue;
      }
      switch (kind) {
        case kPaid: Of(*tag).paid = true; break;
        case kStoring:
          storing = tag;
          applied.reset();
          break;
        case kApplied:
          ++Of(*tag).applied;
          // Applications of the drain count in applied alone, so that CheckCurses can judge the
          // state before the drain by itself.
          if (!drain) ++Of(*tag).applied_before;
          ++report_.applications;
          storing.reset();
          applied = tag;
          break;
        case kWaited: applied.reset(); break;
        case kRefusedLogged:
          ++report_.refusals;
          ++report_.refusals_logged;
          break;
        case kRefusedSilent:
          ++report_.refusals;
          Problem(report_, "a refusal for the busy flag was not logged (" + text + ")");
          break;
        case kFalseRefusal:
          Problem(report_, "a refusal was logged, yet the module went on (" + text + ")");
          break;
        case kTakenOver: ++report_.takeovers; break;
        case kNotPlacedLogged: ++report_.not_placed; break;
        // The text must be a number, since stoll throws on anything else.
        case kFlagWait: report_.flag_waits_us.push_back(std::stoll(text)); break;
        // The text is the name of the module that did the recovery: GRIMBO counts as put_backs,
        // another as recoveries.
        case kRecovered: ++(text == "GRIMBO" ? report_.put_backs : report_.recoveries); break;
        // Kinds without a case of their own, among them the harness's kHungUp, kNotPlaced and
        // kFault, become problems under the journal's file name.
        default: Problem(report_, file.path.substr(file.path.rfind('/') + 1) + ": " + line); break;
      }
    }
    if (applied) {
      if (killed)
        ++Of(*applied).interrupted;
      else
        Problem(report_, applied->Text() + " applied, and the module ended without its Enter wait");
    }
    if (storing) {
      // Whether this store reached USERS.DB is open; CheckVictims decides it from the victim's
      // counters.
      if (killed)
        storing_when_killed_[storing->victim].push_back(*storing);
      else
        Problem(report_, storing->Text() + " left half stored by a node that was not killed");
    }
  }

  void CheckCurses() {
    const bool kills = !in_.killed.empty();
    for (auto& [key, t] : traces_) {
      // Any trace in a file or an applied line proves the storing. A tag known only from its
      // payment has none.
      const bool stored = t.history + t.pending_before + t.applied > 0;
      if (!stored) {
        // Paid and never seen in any file: the payment outran the storing.
        Problem(report_, key.text + " was paid for, and is in no file");
        continue;
      }
      ++report_.curses_placed;
      if (t.paid) ++report_.curses_paid;
      report_.pending_before_drain += t.pending_before;
      if (t.history == 0) {
        // Placed all or nothing: a pending or applied curse is in the history.
        ++report_.history_missing;
        Problem(report_, key.text + " is missing from GRIMBO.STF");
      }
      if (t.history > 1)
        Problem(report_, key.text + " is in GRIMBO.STF " + std::to_string(t.history) + " times");
      // With no kill, each curse is in exactly one state before the drain. Applied once and still
      // pending gives 2, neither gives 0, and both are problems. After kills the sum proves
      // nothing, as a store may lack its journal line.
      if (!kills && t.applied_before + t.pending_before != 1)
        Problem(report_, key.text + " was applied " + std::to_string(t.applied_before) +
                             " times and is pending " + std::to_string(t.pending_before) +
                             " times before the drain");
      // Not seen applied: its store may have gone in as its node was
      // killed; CheckVictims settles that from USERS.DB.
      if (t.applied == 0) unseen_[t.tag.victim].push_back(t.tag);
      // This count includes the drain and holds with kills too; three applications add 2 to
      // doubled.
      if (t.applied > 1) {
        report_.doubled += t.applied - 1;
        Problem(report_, key.text + " was applied " + std::to_string(t.applied) + " times");
      }
    }
  }

  /// Each application takes one minute and its part's KB from the victim.
  /// Beyond those the journals saw, USERS.DB must hold exactly the curses no
  /// journal saw applied, each one stored by a node killed in its store.
  void CheckVictims(UserBase& users) {
    // What the journals account for, summed by victim: kb in KB, times in applications, which
    // equal minutes.
    std::vector<long long> kb(static_cast<std::size_t>(in_.victims), 0);
    std::vector<long long> times(static_cast<std::size_t>(in_.victims), 0);
    for (const auto& [key, t] : traces_) {
      const auto v = static_cast<std::size_t>(t.tag.victim);
      // Two applications of a curse on part 3, at 5 KB each, add 10 KB here and 2 to times.
      kb[v] +=
          static_cast<long long>(t.applied) * kStressDamageKb[static_cast<std::size_t>(t.tag.part)];
      times[v] += t.applied;
    }
    for (int v = 0; v < in_.victims; ++v) {
      const auto at = static_cast<std::size_t>(v);
      const std::string& name = StressVictims()[at];
      const std::optional<StoredUser> stored = users.Find(name);
      if (!stored) {
        Problem(report_, name + " is gone from USERS.DB");
        continue;
      }
      const std::vector<CurseTag>& unseen = unseen_[v];
      long long unseen_kb = 0;
      bool explained = true;
      for (const CurseTag& tag : unseen) {
        unseen_kb += kStressDamageKb[static_cast<std::size_t>(tag.part)];
        const auto& when_killed = storing_when_killed_[v];
        // One unseen curse that no killed node had in hand is enough to leave the victim
        // unexplained.
        if (std::none_of(when_killed.begin(), when_killed.end(),
                         [&](const CurseTag& k) { return k.Text() == tag.Text(); }))
          explained = false;
      }
      // The losses no journal saw. With 999995 minutes left and 4 applications in the journals,
      // extra is 1000000 - 999995 - 4 = 1, so one store went in without its line.
      const long long extra = kStressVictimMinutes - stored->minutes_left - times[at];
      const long long extra_kb = stored->record.kb_downloaded_today - kb[at];
      const auto count = static_cast<long long>(unseen.size());
      report_.window_in_store += static_cast<int>(std::min(extra, count));
      report_.applications += static_cast<int>(std::max(0LL, extra));
      // Each unseen curse should have cost one minute. Two unseen and an extra of 1 mean one lost;
      // two unseen and an extra of 3 mean one doubled.
      if (extra < count) report_.lost += static_cast<int>(count - std::max(0LL, extra));
      if (extra > count) report_.doubled += static_cast<int>(extra - count);
      // Minutes and KB are both needed: 3 KB may be one curse on part 2 or two on parts 0 and 1,
      // and only the minutes tell these apart.
      if (extra == count && extra_kb == unseen_kb && explained) continue;
      std::string list;
      for (const CurseTag& tag : unseen) list += " " + tag.Text();
      Problem(report_, name + " lost " +
                           std::to_string(kStressVictimMinutes - stored->minutes_left) +
                           " curses' worth, " + std::to_string(stored->record.kb_downloaded_today) +
                           " KB in USERS.DB; the journals applied " + std::to_string(times[at]) +
                           ", " + std::to_string(kb[at]) + " KB; never seen applied:" + list);
    }
  }

  /// Each caller paid once for the curse stored, or not at all.
  void CheckCursers(UserBase& users) {
    for (const StoredUser& user : users.All()) {
      const std::optional<CurseTag> tag = CurseTag::Parse(user.record.name);
      // Victims and other users whose name is no tag are passed over.
      if (!tag) continue;
      // Uses find, because Of would add an empty trace for a caller who never placed a curse.
      const auto it = traces_.find(TagKey{user.record.name});
      const bool paid = it != traces_.end() && it->second.paid;
      const bool stored = it != traces_.end() &&
                          it->second.history + it->second.pending_before + it->second.applied > 0;
      const int cost = kStressCostKb[static_cast<std::size_t>(tag->part)];
      const int kb = user.record.kb_downloaded_today;
      // Nothing charged and no payment in the journal: the caller was refused, or stopped before
      // paying.
      if (kb == 0 && !paid) continue;
      // The charge must be the exact cost of a stored curse. The journal may lack the payment only
      // if the node was killed, which can happen between the charge and the line.
      if (kb == cost && stored && (paid || Killed(tag->slot, tag->generation))) continue;
      Problem(report_, user.record.name + " paid " + std::to_string(kb) + " KB for a curse of " +
                           std::to_string(cost) + (stored ? " (stored)" : " (not stored)"));
    }
  }

  /// The board's log holds a line for every refusal seen, and more only where
  /// a node died between its log line and its journal.
  void CheckSystemLog() {
    std::ifstream log(in_.board_dir + "/SYSTEM.LOG");
    std::string line;
    while (std::getline(log, line))
      if (IsRefusalLine(line)) ++report_.refusal_lines;
    // Below zero, a journal claims a log line that SYSTEM.LOG lacks. Above, each killed node can
    // explain one line at most.
    const int unseen = report_.refusal_lines - report_.refusals_logged;
    if (unseen < 0 || unseen > static_cast<int>(in_.killed.size()))
      Problem(report_, "SYSTEM.LOG holds " + std::to_string(report_.refusal_lines) +
                           " refusal lines for " + std::to_string(report_.refusals_logged) +
                           " refusals logged");
  }

  void CheckBoardAfter() {
    if (in_.after.copy_exists) Problem(report_, "GRIMBO.TMP is still there after the drain");
    if (in_.after.flag_exists) Problem(report_, "GRIMBO.BSY is still there after the drain");
    if (!in_.after.pending.empty())
      Problem(report_, "GRIMBO.CRS holds " + std::to_string(in_.after.pending.size()) +
                           " bytes after every victim logged on");
    // Files left over are counted for the report but are no problem.
    report_.litter_files = in_.after.litter;
  }

  const AuditInput& in_;
  StressReport& report_;
  std::map<TagKey, Trace> traces_;
  std::map<int, std::vector<CurseTag>> storing_when_killed_;  ///< by victim
  std::map<int, std::vector<CurseTag>> unseen_;  ///< by victim: curses no journal saw applied
};

}  // namespace

std::string JournalPath(const std::string& journal_dir, int slot, int generation) {
  // A negative generation selects the drain's file, whatever the slot.
  if (generation < 0) return journal_dir + "/drain.jnl";
  char name[32];
  // Slot 3, generation 12 gives S03G0012.jnl, the pattern JournalFiles reads back.
  std::snprintf(name, sizeof name, "S%02dG%04d.jnl", slot, generation);
  return journal_dir + "/" + name;
}

BoardFiles ReadBoardFiles(const std::string& dir) {
  BoardFiles files;
  files.pending = WholeFile(dir + "/GRIMBO.CRS");
  // Kept apart from the contents, so that an empty GRIMBO.TMP left behind is noticed too.
  files.copy_exists = std::filesystem::exists(dir + "/GRIMBO.TMP");
  files.copy = WholeFile(dir + "/GRIMBO.TMP");
  files.history = WholeFile(dir + "/GRIMBO.STF");
  std::error_code ignored;
  files.flag_exists = std::filesystem::exists(dir + "/GRIMBO.BSY", ignored);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The closing dot in the prefix keeps the busy flag GRIMBO.BSY itself out of the count.
    if (name.rfind("GRIMBO.BSY.", 0) == 0 || name == "GRIMBO.NEW") ++files.litter;
  }
  return files;
}

// Adds to the report without clearing it, so problems noted during the run stay in it.
void Audit(const AuditInput& input, StressReport& report) { Auditor(input, report).Run(); }

}  // namespace grimbo::testing
