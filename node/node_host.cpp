// The node host's side of every host service, and the ending of a call.
#include "node/node_host.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "board/ini_lookup.h"
#include "host/fuzzy_match.h"
#include "node/module_registry.h"

namespace grimbo {
namespace {

using std::chrono::milliseconds;

/// How long PollKey may block when it found nothing the time before.
constexpr milliseconds kPollWait{20};
/// Empty polls in a row, with no look at the clock between, after which a
/// module is only waiting for a key: PollKey then blocks until a key, a
/// line signal or the call's next limit, as WaitKey does, with no wake-up
/// between (a key, a hang-up and a signal end the wait at once).
constexpr int kPollsUntilIdle = 3;
/// How long the rest of a key sequence may take after its ESC.
constexpr milliseconds kSequenceWait{30};

constexpr const char* kLogPrefix = "Host : ";

/// Modules running at once on a node: GRIMBO, GR_STATS, ENTER and one spare.
constexpr std::size_t kMaxNesting = 4;

/// Row 25 while a note is on it: bright white on blue.
constexpr std::uint8_t kNoteAttr = 0x1F;
/// How long a line of the sysop stays, unless a key comes first.
constexpr std::chrono::seconds kSayTime{6};
/// How long a warning of the time left stays, unless a key comes first.
constexpr std::chrono::seconds kTimeWarningTime{10};
/// The idle warning comes this long before the end, or at half a shorter limit.
constexpr std::chrono::seconds kIdleWarning{60};
/// The sysop's typing is logged once in this while, not every key.
constexpr std::chrono::seconds kKeysLogQuiet{60};
constexpr auto kForever = std::chrono::steady_clock::duration::max();

/// The usual words of a kick.
constexpr const char* kKickText = "The sysop has ended your call.";

/// True while nothing was ever drawn: a module that shows nothing (a logon
/// check without curses) leaves the terminal as it was.
bool Untouched(const ScreenModel& screen) {
  if (screen.column() != 1 || screen.row() != 1) return false;
  for (int r = 1; r <= ScreenModel::kRows; ++r)
    for (int c = 1; c <= ScreenModel::kColumns; ++c)
      if (screen.At(c, r) != Cell{}) return false;
  return true;
}

/// The call's lock on its node, taken before anything of the call is seen.
std::shared_ptr<NodeCallLock> TakeCallLock(const CallSetup& setup) {
  if (setup.node_lock) return setup.node_lock;
  auto lock = std::make_shared<NodeCallLock>(setup.dir, setup.node);
  if (lock->in_use()) throw NodeInUseError(setup.node);
  return lock;
}

}  // namespace

NodeHost::NodeHost(Terminal& terminal, UserBase& users, StoredUser user, const CallSetup& setup)
    : terminal_(terminal),
      users_(users),
      call_lock_(TakeCallLock(setup)),
      idle_limit_(setup.idle_minutes),
      clock_(0, setup.now),
      renderer_(setup.render),
      log_(setup.dir, setup.node),
      plain_(!HasAnsi(user.record)) {
  if (!setup.dir.empty()) {
    try {
      channel_.emplace(setup.dir, setup.node);
      terminal_.WakeOn(channel_->wake_fd());
    } catch (const std::runtime_error& e) {
      // The call goes on; only the sysop's spy, say and kick miss it.
      LogLine(0, std::string(kLogPrefix) + "The call has no control channel: " + e.what());
    }
  }
  users_.StartDay(user, TodayDate());
  data_.user = user.record;
  stored_alias_ = user.record.alias;
  stored_kb_ = user.record.kb_downloaded_today;
  stored_minutes_ = user.minutes_left;
  data_.limits = users_.Limits();
  AddDefaultLimit();
  data_.user_count = users_.Count();
  data_.node = setup.node;
  data_.node_count = setup.node_count;
  data_.system_path = setup.dir + "/";
  data_.fuzzy_rate = setup.fuzzy_rate;
  clock_ = CallClock(setup.time_left.value_or(user.minutes_left), setup.now);
}

NodeHost::~NodeHost() {
  Flush();
  if (channel_) terminal_.WakeOn(-1);  // the line outlives the call's channel
}

void NodeHost::AddDefaultLimit() {
  const std::int16_t level = data_.user.security_level;
  for (const SecurityLimit& entry : data_.limits)
    if (entry.security_level == level) return;
  // Without a row the caller would have no KB to spend at all.
  const SecurityLimit row = users_.DefaultLimit(level);
  data_.limits.push_back(row);
  LogLine(0, std::string(kLogPrefix) + "Security level " + std::to_string(level) +
                 " has no row in the limits table; the default of " +
                 std::to_string(row.kb_per_day) + " KB and " + std::to_string(row.minutes_per_day) +
                 " minutes a day stands in");
}

void NodeHost::PutChar(char c) {
  if (plain_ && c != '\t') Teletype(static_cast<std::uint8_t>(c), false);
  ScreenHost::PutChar(c);
}

void NodeHost::PutGlyphs(std::string_view text) {
  if (plain_)
    for (char c : text) Teletype(static_cast<std::uint8_t>(c), true);
  ScreenHost::PutGlyphs(text);
}

void NodeHost::Teletype(std::uint8_t byte, bool glyph) {
  if (!glyph) {
    switch (byte) {
      case '\n':
      case '\f':  // a cleared screen is a new line on a plain terminal
        plain_out_ += "\r\n";
        return;
      case '\r': plain_out_ += '\r'; return;
      case 0x06:
      case 0x07: return;
      default: break;
    }
  }
  if (byte >= 0x20 && byte < 0x7F)
    plain_out_ += static_cast<char>(byte);
  else
    AppendGlyph(plain_out_, byte, renderer_.options().charset);
}

void NodeHost::Flush() {
  if (plain_) {
    // Text and line ends only: no colour, no cursor move, no screen clear.
    if (!plain_out_.empty()) {
      empty_polls_ = 0;  // the module is drawing, not only waiting
      terminal_.Write(std::exchange(plain_out_, {}));
    }
    return;
  }
  if (!restore_set_ && !note_ && Untouched(screen())) return;
  const std::string bytes = renderer_.Render(Shown());
  if (bytes.empty()) return;
  empty_polls_ = 0;  // the module is drawing, not only waiting
  if (!restore_set_) {
    terminal_.SetRestoreBytes(renderer_.Restore());
    restore_set_ = true;
  }
  terminal_.Write(bytes);
}

ScreenModel NodeHost::Shown() const {
  ScreenModel shown = screen();
  if (!note_) return shown;
  const int width = ScreenModel::kColumns - 1;  // the renderer never draws the last cell
  const std::string_view text = std::string_view(note_->text).substr(0, width);
  const int start = 1 + (width - static_cast<int>(text.size())) / 2;
  for (int c = 1; c <= width; ++c) {
    const int at = c - start;
    const std::uint8_t ch = at >= 0 && at < static_cast<int>(text.size())
                                ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(at)])
                                : ' ';
    shown.Set(c, ScreenModel::kRows, Cell{ch, kNoteAttr});
  }
  return shown;
}

void NodeHost::ShowNote(std::string_view text, std::chrono::steady_clock::duration shown,
                        bool until_key) {
  if (plain_) {
    plain_out_ += "\r\n";
    for (char c : text) Teletype(static_cast<std::uint8_t>(c), true);
    plain_out_ += "\r\n";
  } else {
    const CallClock::TimePoint now = clock_.Time();
    note_ =
        Note{std::string(text),
             shown >= CallClock::TimePoint::max() - now ? CallClock::TimePoint::max() : now + shown,
             until_key};
  }
  Flush();
}

milliseconds NodeHost::KeyWait() const {
  milliseconds wait = clock_.UntilLimit(idle_limit_);
  const auto until = [&wait](std::chrono::steady_clock::duration left) {
    wait = std::min(wait, std::max(milliseconds(0), std::chrono::ceil<milliseconds>(left)));
  };
  if (!idle_warned_) until(idle_limit_ - IdleWarning() - clock_.IdleFor());
  if (note_ && note_->until != CallClock::TimePoint::max()) until(note_->until - clock_.Time());
  // The minutes left drop to 5 (and to 1) that long before the time is up.
  const milliseconds time_up = clock_.UntilLimit(std::chrono::hours(24));
  if (time_warned_ == 0) until(time_up - std::chrono::minutes(5));
  if (time_warned_ > 1) until(time_up - std::chrono::minutes(1));
  return wait;
}

std::chrono::steady_clock::duration NodeHost::IdleWarning() const {
  return std::min<std::chrono::steady_clock::duration>(kIdleWarning, idle_limit_ / 2);
}

void NodeHost::ExpireNote() {
  if (note_ && clock_.Time() >= note_->until) {
    note_.reset();
    Flush();
  }
}

std::string NodeHost::AnswerChannel(ChannelAsk ask, std::string_view payload) {
  const std::string done(1, static_cast<char>(ChannelAsk::kDone));
  switch (ask) {
    case ChannelAsk::kScreen: return static_cast<char>(ChannelAsk::kScreen) + EncodeScreen(Shown());
    case ChannelAsk::kSay:
      ShowNote(payload, kSayTime, true);
      LogLine(0, std::string(kLogPrefix) + "The sysop told " + data_.user.name + ": " +
                     std::string(payload));
      return done;
    case ChannelAsk::kKick:
      kick_ = payload.empty() ? std::string(kKickText) : std::string(payload);
      LogLine(0, std::string(kLogPrefix) + "The sysop ends the call of " + data_.user.name + ": " +
                     kick_);
      return done;
    case ChannelAsk::kUser: return static_cast<char>(ChannelAsk::kUser) + data_.user.name;
    case ChannelAsk::kKeys:
      if (const CallClock::TimePoint now = clock_.Time();
          keys_logged_ == CallClock::TimePoint{} || now - keys_logged_ >= kKeysLogQuiet) {
        keys_logged_ = now;
        LogLine(0, std::string(kLogPrefix) + "The sysop types into the call of " + data_.user.name);
      }
      for (char c : payload) keys_.push_back({static_cast<std::uint8_t>(c), false});
      clock_.KeyArrived();
      return done;
    default:
      return std::string(1, static_cast<char>(ChannelAsk::kRefused)) +
             "the call does not know that";
  }
}

void NodeHost::EndCall(const std::string& why, std::string farewell) {
  farewell_ = std::move(farewell);
  EndModule(why);
}

void NodeHost::CheckCall(bool waiting_for_key) {
  if (channel_)
    channel_->Serve(
        [this](ChannelAsk ask, std::string_view payload) { return AnswerChannel(ask, payload); });
  ExpireNote();
  if (const std::string gone = terminal_.Gone(); !gone.empty()) EndModule(gone);
  if (!kick_.empty()) EndCall("the sysop ended the call", kick_);
  if (clock_.TimeUp())
    EndCall("the time was used up", "Your time for today is used up. The call has ended.");
  // At 5 minutes left (or at once, when the call began with fewer), then at 1.
  if (const int left = clock_.TimeLeft();
      (left <= 5 && time_warned_ == 0) || (left <= 1 && time_warned_ > 1)) {
    time_warned_ = left;
    const std::string minutes = left == 1 ? "1 minute" : std::to_string(left) + " minutes";
    ShowNote("You have " + minutes + " left in this call.", kTimeWarningTime, true);
  }
  if (!waiting_for_key) return;
  const auto idle = clock_.IdleFor();
  const std::string limit = std::to_string(idle_limit_.count()) + " minutes";
  if (idle >= idle_limit_)
    EndCall("the caller was idle for " + limit,
            "You were idle for " + limit + ". The call has ended.");
  if (!idle_warned_ && idle >= idle_limit_ - IdleWarning()) {
    idle_warned_ = true;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(idle_limit_ - idle).count();
    ShowNote(
        "Are you still there? Press a key, or the call ends in " + std::to_string(seconds) + " s.",
        kForever, true);
  }
}

void NodeHost::ReadKeys(milliseconds wait) {
  std::string bytes;
  if (!terminal_.Read(bytes, wait) || bytes.empty()) return;
  clock_.KeyArrived();
  empty_polls_ = 0;
  idle_warned_ = false;
  if (note_ && note_->until_key) note_.reset();  // drawn away at the next flush
  const bool local = terminal_.Local();
  const bool utf8 = renderer_.options().charset == Charset::kUtf8;
  std::vector<DecodedKey> typed;
  // A UTF-8 terminal's character of several bytes is one CP437 key, the
  // byte set every module and record knows.
  const auto deliver = [&] {
    for (const DecodedKey& key : typed) {
      if (key.console || !utf8) {
        keys_.push_back(key);
        continue;
      }
      std::string cp437;
      utf8_keys_.Feed(static_cast<std::uint8_t>(key.code), cp437);
      for (char c : cp437) keys_.push_back({static_cast<std::uint8_t>(c), false});
    }
    typed.clear();
  };
  for (;;) {
    for (char c : bytes) {
      const auto b = static_cast<std::uint8_t>(c);
      if (local) {
        decoder_.Feed(b, typed);
      } else {
        typed.push_back({b, false});
      }
    }
    deliver();
    if (!decoder_.Holding() && !utf8_keys_.Holding()) break;
    // The rest of a sequence or a character comes in the same burst; a lone
    // ESC does not.
    bytes.clear();
    if (!terminal_.Read(bytes, kSequenceWait) || bytes.empty()) {
      decoder_.Flush(typed);
      deliver();
      utf8_keys_.Drop();
      break;
    }
  }
}

bool NodeHost::NextKey(DecodedKey& key) {
  while (!keys_.empty()) {
    key = keys_.front();
    keys_.pop_front();
    if (!key.console) return true;
    if (const Handler& hook = handler(kKeyHook); hook && hook(key.code << 8) == 1) continue;
    return true;
  }
  return false;
}

int NodeHost::PollKey() {
  Flush();
  CheckCall(true);
  // The first empty poll answers at once, so "read until nothing is left"
  // costs nothing; a poll that follows an empty one waits in poll(), for
  // kPollWait while the module may be timing, else until the next limit.
  if (keys_.empty())
    ReadKeys(empty_polls_ == 0                ? milliseconds(0)
             : empty_polls_ < kPollsUntilIdle ? kPollWait
                                              : KeyWait());
  DecodedKey key{};
  if (!NextKey(key)) {
    empty_polls_ = std::min(empty_polls_ + 1, kPollsUntilIdle);
    return 0;
  }
  empty_polls_ = 0;
  key_source_ = key.console ? 0 : 1;
  return key.code;
}

int NodeHost::WaitKey() {
  Flush();
  for (;;) {
    CheckCall(true);
    DecodedKey key{};
    while (NextKey(key)) {
      if (!key.console) return key.code;  // a line input takes characters only
    }
    ReadKeys(KeyWait());
  }
}

void NodeHost::Pause(std::uint32_t milliseconds) {
  Flush();
  terminal_.Sleep(std::chrono::milliseconds(milliseconds));
  CheckCall(false);
}

void NodeHost::LogLine(int /*level*/, std::string_view text) { log_.Write(text); }

void NodeHost::AddChanges(StoredUser& stored) const {
  const std::int64_t minutes =
      std::int64_t{stored.minutes_left} + std::max(0, clock_.TimeLeft()) - stored_minutes_;
  const std::int64_t kb =
      std::int64_t{stored.record.kb_downloaded_today} + data_.user.kb_downloaded_today - stored_kb_;
  stored.minutes_left = static_cast<std::int32_t>(std::clamp<std::int64_t>(minutes, 0, INT32_MAX));
  stored.record.kb_downloaded_today =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(kb, INT32_MIN, INT32_MAX));
}

void NodeHost::ChangesStored() {
  stored_minutes_ = std::max(0, clock_.TimeLeft());
  stored_kb_ = data_.user.kb_downloaded_today;
}

void NodeHost::StoreLimits() {
  const UserRecord& user = data_.user;
  users_.Change(user.name, [this](StoredUser& stored) { AddChanges(stored); });
  ChangesStored();
  if (user.alias != stored_alias_) {
    try {
      users_.Change(user.name, [&user](StoredUser& stored) { stored.record.alias = user.alias; });
    } catch (const NameTakenError& e) {
      // A board from before names and aliases were kept apart; asked once.
      LogLine(0, std::string(kLogPrefix) + "The alias is not stored: " + e.what());
    }
    stored_alias_ = user.alias;
  }
}

void NodeHost::UserLimitsChanged() {
  try {
    StoreLimits();
  } catch (const UserBaseError& e) {
    // The end of the module tries again; the module goes on meanwhile.
    LogLine(0, std::string(kLogPrefix) + "Cannot store the limits yet: " + e.what());
  }
}

StoreResult NodeHost::CommitLimits(const StoreMark& mark) {
  const UserRecord& user = data_.user;
  std::string why;
  const StoreResult stored = users_.StoreWithMark(
      user.name,
      [&](StoredUser& stored) {
        AddChanges(stored);
        if (user.alias != stored_alias_) stored.record.alias = user.alias;
      },
      mark.token, mark.record, why);
  if (stored == StoreResult::kStored) {
    stored_alias_ = user.alias;
    ChangesStored();
  }
  if (!why.empty()) LogLine(0, std::string(kLogPrefix) + "Cannot store the limits: " + why);
  return stored;
}

bool NodeHost::ReadMarks(std::string_view token, std::vector<std::int64_t>& records) {
  return ReadMarksLogged(users_, *this, token, records);
}

std::int32_t NodeHost::SyncKbToday() {
  try {
    const std::optional<StoredUser> found = users_.Find(data_.user.name);
    if (!found) return 0;
    const std::int32_t added = found->record.kb_downloaded_today - stored_kb_;
    if (added <= 0) return 0;
    data_.user.kb_downloaded_today += added;
    stored_kb_ = found->record.kb_downloaded_today;
    return added;
  } catch (const UserBaseError&) {
    return 0;
  }
}

bool NodeHost::ReadUserRecord(UserRecord& record, std::int32_t record_number) {
  try {
    return users_.ReadRecord(record_number, record);
  } catch (const UserBaseError&) {
    return false;
  }
}

int NodeHost::FuzzyMatch(std::string_view text, std::string_view pattern, int rate) {
  return FuzzyMatchRule(text, pattern, rate);
}

bool NodeHost::ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                               std::size_t max) {
  return ReadIniValue(file, key, value, max);
}

class NodeHost::NestedModule {
 public:
  NestedModule(NodeHost& host, ModuleEntry entry) : host_(host), outer_(host.TakeHandlers()) {
    host_.running_.push_back(entry);
  }
  ~NestedModule() {
    host_.running_.pop_back();
    host_.RestoreHandlers(std::move(outer_));
  }
  NestedModule(const NestedModule&) = delete;
  NestedModule& operator=(const NestedModule&) = delete;

 private:
  NodeHost& host_;
  std::map<int, Handler> outer_;
};

void NodeHost::RunMenuFunction(int function, std::string_view data) {
  empty_polls_ = 0;  // what ran between two polls was no wait for a key
  if (function != 60) {
    LogLine(
        0, std::string(kLogPrefix) + "Menu function " + std::to_string(function) + " is not known");
    return;
  }
  const std::vector<std::string> words = SplitWords(data);
  const ModuleEntry entry = words.empty() ? nullptr : FindModule(words.front());
  if (!entry) {
    LogLine(0, std::string(kLogPrefix) + "Unknown module \"" + std::string(data) + "\"");
    return;
  }
  // A module that starts itself again, directly or round about (EnterPEX=
  // GR_STATS V after a statistics list), would nest until the stack runs out.
  if (std::find(running_.begin(), running_.end(), entry) != running_.end() ||
      running_.size() >= kMaxNesting) {
    LogLine(0, std::string(kLogPrefix) + "Menu function 60 refused: \"" + std::string(data) +
                   "\" would start a module that is already running on this node");
    return;
  }
  try {
    const NestedModule nested(*this, entry);
    CallModule(entry, *this, words.front(), {words.begin() + 1, words.end()});
  } catch (const ModuleEnded& e) {
    // The caller's handlers are back: its type-7 handler runs as well.
    EndModule(e.what());  // the call is over for the calling module too
  }
}

bool NodeHost::RunModule(const std::string& name, const std::vector<std::string>& args) {
  const ModuleEntry entry = FindModule(name);
  if (!entry) {
    LogLine(0, std::string(kLogPrefix) + "Unknown module \"" + name + "\"");
    return true;
  }
  running_.assign(1, entry);
  try {
    CallModule(entry, *this, name, args);
  } catch (const ModuleEnded& e) {
    ended_ = e.what();
    LogLine(0, std::string(kLogPrefix) + name + " ended early: " + ended_);
    // The caller reads why before the line closes.
    if (!farewell_.empty()) ShowNote(farewell_, kForever, false);
  }
  running_.clear();
  TakeHandlers();  // nothing a module installed outlives it
  Flush();
  StoreLimits();
  return ended_.empty();
}

}  // namespace grimbo
