// Reading the drop files by their published layouts and as the boards'
// own writers fill them, and the files written back for the board.
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/fresh_file.h"

namespace grimbo {
namespace {

// DOOR32.SYS, one field a line.
constexpr int kD32CommType = 1;
constexpr int kD32Handle = 2;
constexpr int kD32RealName = 6;
constexpr int kD32Alias = 7;
constexpr int kD32Security = 8;
constexpr int kD32MinutesLeft = 9;
constexpr int kD32Emulation = 10;
constexpr int kD32Node = 11;
constexpr int kD32Lines = 11;

// DOOR.SYS (GAP), the lines the door uses.
constexpr int kDsNode = 4;
constexpr int kDsRealName = 10;
constexpr int kDsSecurity = 15;
constexpr int kDsSecondsLeft = 18;
constexpr int kDsMinutesLeft = 19;
constexpr int kDsGraphics = 20;
constexpr int kDsKbToday = 30;
constexpr int kDsKbPerDay = 31;
constexpr int kDsAlias = 36;
constexpr int kDsOldLines = 31;

// DORINFOn.DEF (RBBS): the caller's name in two halves.
constexpr int kDiComPort = 4;
constexpr int kDiFirstName = 7;
constexpr int kDiLastName = 8;
constexpr int kDiEmulation = 10;
constexpr int kDiSecurity = 11;
constexpr int kDiMinutesLeft = 12;
constexpr int kDiLines = 12;  // the FOSSIL flag of line 13 is left out by some boards

// CHAIN.TXT (WWIV): line 2 is the name the board goes by (the alias on an
// alias board), line 3 the real name; the time as seconds, "3600.00" too.
constexpr int kCtAlias = 2;
constexpr int kCtRealName = 3;
constexpr int kCtSecurity = 11;
constexpr int kCtAnsi = 14;
constexpr int kCtSecondsLeft = 16;
constexpr int kCtLines = 30;

constexpr long long kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr long long kMinInt32 = std::numeric_limits<std::int32_t>::min();

/// Text of a file's line, quoted for an error line: control bytes as '?', so
/// a terminal obeys nothing of a broken file, and cut short.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    out += (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
  }
  if (text.size() > 40) out += "...";
  return out + "\"";
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StartsWithCom(std::string_view text) {
  text = Trim(text);
  return text.size() >= 3 && (text[0] | 0x20) == 'c' && (text[1] | 0x20) == 'o' &&
         (text[2] | 0x20) == 'm';
}

std::vector<DropFileLine> SplitLines(std::string_view bytes) {
  std::vector<DropFileLine> lines;
  while (!bytes.empty()) {
    const auto lf = bytes.find('\n');
    std::string_view text = bytes.substr(0, lf);
    std::string end;
    if (lf == std::string_view::npos) {
      bytes = {};
    } else {
      end = "\n";
      bytes.remove_prefix(lf + 1);
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        end = "\r\n";
      }
    }
    lines.push_back({std::string(text), std::move(end)});
  }
  return lines;
}

/// The fields of one file, each checked as it is taken.
class Reader {
 public:
  Reader(const std::string& path, const std::vector<DropFileLine>& lines)
      : path_(path), lines_(lines) {}

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw DropFileError(path_ + " line " + std::to_string(line) + ": " + what);
  }

  void Need(int count, std::string_view layout) const {
    if (static_cast<int>(lines_.size()) >= count) return;
    const std::string ends = lines_.empty()
                                 ? "the file is empty"
                                 : "the file ends after line " + std::to_string(lines_.size());
    Fail(static_cast<int>(lines_.size()) + 1, "missing: " + std::string(layout) + ", and " + ends);
  }

  std::string_view Text(int line) const { return lines_[static_cast<std::size_t>(line - 1)].text; }
  bool Has(int line) const { return static_cast<int>(lines_.size()) >= line; }

  long long Number(int line, std::string_view field, long long low, long long high) const {
    return NumberIn(line, Trim(Text(line)), field, low, high);
  }

  long long NumberIn(int line, std::string_view text, std::string_view field, long long low,
                     long long high) const {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
      Fail(line, std::string(field) + " " + Quoted(Text(line)) + " is not a whole number from " +
                     std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
  }

  /// A time count: boards write a negative one when the call's time is gone.
  /// A fraction (CHAIN.TXT's "3600.00") is cut off.
  std::int64_t TimeCount(int line, std::string_view field) const {
    std::string_view text = Trim(Text(line));
    const auto point = text.find('.');
    if (point != std::string_view::npos && point > 0 &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(point) + 1, text.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      text = text.substr(0, point);
    const long long value = NumberIn(line, text, field, kMinInt32, kMaxInt32);
    return value < 0 ? 0 : value;
  }

  /// A name or alias: a control byte in it is refused, never cut, so that
  /// "Mildred\0decoy" does not become Mildred.
  std::string Name(int line) const {
    const std::string_view text = Trim(Text(line));
    for (const char ch : text) {
      const auto byte = static_cast<unsigned char>(ch);
      if (byte < 0x20 || byte == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", byte);
        Fail(line, "the name " + Quoted(text) + " holds the control byte " + code +
                       "; a name must be printable");
      }
    }
    return std::string(text);
  }

 private:
  const std::string& path_;
  const std::vector<DropFileLine>& lines_;
};

void ReadDoor32(const Reader& in, DropFile& file) {
  in.Need(kD32Lines, "DOOR32.SYS has 11 lines");
  file.comm_type = static_cast<CommType>(in.Number(kD32CommType, "comm type", 0, 2));
  // Boards write -1 (an invalid socket) or 0 when the door has no handle.
  file.comm_handle = in.Number(kD32Handle, "comm handle", -1, kMaxInt32);
  file.real_name = in.Name(kD32RealName);
  file.alias = in.Name(kD32Alias);
  file.security_level =
      static_cast<std::int16_t>(in.Number(kD32Security, "security level", 0, 32767));
  file.minutes_left = in.TimeCount(kD32MinutesLeft, "minutes left");
  file.ansi = in.Number(kD32Emulation, "emulation", 0, 4) != 0;
  file.node = static_cast<int>(in.Number(kD32Node, "node", 1, 255));
  if (file.real_name.empty() && file.alias.empty())
    in.Fail(kD32RealName, "no real name and no alias");
}

void ReadDoorSys(const Reader& in, DropFile& file) {
  in.Need(kDsOldLines, "DOOR.SYS has 52 lines (31 in its older form)");
  file.node = static_cast<int>(in.Number(kDsNode, "node", 1, 255));
  file.real_name = in.Name(kDsRealName);
  file.security_level =
      static_cast<std::int16_t>(in.Number(kDsSecurity, "security level", 0, 32767));
  file.seconds_left = in.TimeCount(kDsSecondsLeft, "seconds left");
  file.minutes_left = in.TimeCount(kDsMinutesLeft, "minutes left");
  std::string graphics(Trim(in.Text(kDsGraphics)));
  for (char& ch : graphics) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (graphics == "GR" || graphics == "RIP")
    file.ansi = true;
  else if (graphics != "NG" && graphics != "7E")
    in.Fail(kDsGraphics, "graphics mode " + Quoted(in.Text(kDsGraphics)) + " is not GR, NG or 7E");
  const auto kb_today =
      static_cast<std::int32_t>(in.Number(kDsKbToday, "KB downloaded today", 0, kMaxInt32));
  const auto kb_per_day =
      static_cast<std::int32_t>(in.Number(kDsKbPerDay, "daily KB limit", 0, kMaxInt32));
  if (kb_today != 0 || kb_per_day != 0) {
    file.kb_today = kb_today;
    file.kb_per_day = kb_per_day;
  }
  if (in.Has(kDsAlias)) file.alias = in.Name(kDsAlias);
  if (file.real_name.empty() && file.alias.empty())
    in.Fail(kDsRealName, "no real name and no alias");
}

/// DORINFOn.DEF's node: the n of its file name, 2 to 9 or a hex letter A to
/// F (nodes 10 to 15, as Synchronet names them); none for another name and
/// for DORINFO1.DEF, which many boards write on every node.
int DorInfoNode(const std::string& path) {
  const auto slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (name.size() < 12 || name.compare(0, 7, "DORINFO") != 0 ||
      name.compare(name.size() - 4, 4, ".DEF") != 0)
    return 0;
  const std::string n = name.substr(7, name.size() - 11);
  int node = 0;
  const auto [end, error] =
      std::from_chars(n.data(), n.data() + n.size(), node, n.size() == 1 ? 16 : 10);
  return error == std::errc() && end == n.data() + n.size() && node >= 2 && node <= 255 ? node : 0;
}

void ReadDorInfo(const Reader& in, DropFile& file) {
  in.Need(kDiLines, "DORINFO1.DEF has 13 lines");
  const std::string first = in.Name(kDiFirstName);
  const std::string last = in.Name(kDiLastName);
  // A board without last names leaves line 8 empty, or (ENiGMA) repeats the
  // first word there.
  file.real_name = last.empty() || last == first ? first : first + " " + last;
  file.security_level =
      static_cast<std::int16_t>(in.Number(kDiSecurity, "security level", 0, 32767));
  file.minutes_left = in.TimeCount(kDiMinutesLeft, "minutes left");
  file.ansi = in.Number(kDiEmulation, "emulation", 0, 2) != 0;
  file.node = DorInfoNode(file.path);
  if (file.real_name.empty()) in.Fail(kDiFirstName, "no name");
}

void ReadChainTxt(const Reader& in, DropFile& file) {
  in.Need(kCtLines, "CHAIN.TXT has 30 lines or more");
  file.alias = in.Name(kCtAlias);
  file.real_name = in.Name(kCtRealName);
  file.security_level =
      static_cast<std::int16_t>(in.Number(kCtSecurity, "security level", 0, 32767));
  file.ansi = in.Number(kCtAnsi, "ANSI flag", 0, 1) != 0;
  file.seconds_left = in.TimeCount(kCtSecondsLeft, "seconds left");
  file.minutes_left = *file.seconds_left / 60;
  if (file.real_name.empty() && file.alias.empty())
    in.Fail(kCtRealName, "no real name and no alias");
}

/// Writes text to path through a new file beside it, renamed over it, so a
/// board never reads half a file. The new file is an exclusive create that
/// follows no link and gets the old file's mode (and owner, where we may).
void ReplaceFile(const std::string& path, const std::string& text) {
  struct stat old {};
  const bool had = stat(path.c_str(), &old) == 0;
  const std::string fresh = path + ".new";
  const auto fail = [&](int error) {
    throw DropFileError(path + ": cannot write: " + std::strerror(error));
  };
  FreshFile out(fresh, had ? (old.st_mode & 07777) : 0644);
  if (!out) fail(errno);
  if (had) {
    // Owner first: a change of owner may drop set-id bits that the mode puts back.
    [[maybe_unused]] const int owned = fchown(out.fd(), old.st_uid, old.st_gid);
    if (fchmod(out.fd(), old.st_mode & 07777) != 0) fail(errno);
  }
  if (!out.Write(text) || !out.Commit(path)) fail(errno);
}

}  // namespace

std::string_view DropFileFormatName(DropFileFormat format) {
  switch (format) {
    case DropFileFormat::kDoorSys: return "DOOR.SYS";
    case DropFileFormat::kDorInfo: return "DORINFO1.DEF";
    case DropFileFormat::kChainTxt: return "CHAIN.TXT";
    case DropFileFormat::kDoor32Sys: break;
  }
  return "DOOR32.SYS";
}

DropFile ParseDropFile(const std::string& path, std::string_view bytes) {
  DropFile file;
  file.path = path;
  file.lines = SplitLines(bytes);
  const Reader in(path, file.lines);
  if (file.lines.empty()) in.Fail(1, "missing: the file is empty");
  // DOOR.SYS opens with its comm port, "COM0:" to "COM9:"; DORINFOn.DEF has
  // it on line 4; DOOR32.SYS opens with a comm type, CHAIN.TXT with a user
  // number and is three times as long. The name of the file may be anything
  // the board chose.
  if (StartsWithCom(file.lines[0].text)) {
    file.format = DropFileFormat::kDoorSys;
    ReadDoorSys(in, file);
  } else if (file.lines.size() >= kDiComPort && StartsWithCom(file.lines[kDiComPort - 1].text)) {
    file.format = DropFileFormat::kDorInfo;
    ReadDorInfo(in, file);
  } else if (file.lines.size() >= kCtLines && IsNumber(file.lines[0].text)) {
    file.format = DropFileFormat::kChainTxt;
    ReadChainTxt(in, file);
  } else {
    const std::string_view first = Trim(file.lines[0].text);
    unsigned comm_type = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), comm_type);
    if (first.empty() || error != std::errc() || end != first.data() + first.size())
      in.Fail(kD32CommType,
              Quoted(file.lines[0].text) +
                  " is neither the comm port of DOOR.SYS (COM0: to COM9:) nor the comm "
                  "type of DOOR32.SYS (0 local, 1 serial, 2 telnet), and line 4 is no "
                  "comm port of DORINFO1.DEF");
    ReadDoor32(in, file);
  }
  return file;
}

DropFile ReadDropFile(const std::string& path) {
  const auto fail = [&path](const std::string& why) { throw DropFileError(path + ": " + why); };
  // O_NONBLOCK: a FIFO named as the drop file must not hang the door.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail(std::string("cannot read the drop file: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) fail(std::string("cannot read the drop file: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail("the drop file is not a regular file");
  const std::string too_long =
      "the drop file is longer than " + std::to_string(kMaxDropFileBytes / 1024) + " KB";
  if (static_cast<std::uint64_t>(st.st_size) > kMaxDropFileBytes) fail(too_long);
  std::string bytes(kMaxDropFileBytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(std::string("cannot read the drop file: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxDropFileBytes) fail(too_long);  // it grew while we read
  bytes.resize(got);
  return ParseDropFile(path, bytes);
}

std::string WriteBackText(const DropFile& file, std::int64_t minutes_left, std::int32_t kb_today) {
  std::vector<DropFileLine> lines = file.lines;
  // Each field as a signed 32-bit count, what the boards read them into.
  auto set = [&lines](int line, std::int64_t value) {
    lines[static_cast<std::size_t>(line - 1)].text =
        std::to_string(std::clamp<std::int64_t>(value, 0, kMaxInt32));
  };
  minutes_left = std::clamp<std::int64_t>(minutes_left, 0, kMaxInt32);
  switch (file.format) {
    case DropFileFormat::kDoorSys:
      set(kDsSecondsLeft, minutes_left * 60);
      set(kDsMinutesLeft, minutes_left);
      set(kDsKbToday, kb_today);
      break;
    case DropFileFormat::kDorInfo: set(kDiMinutesLeft, minutes_left); break;
    case DropFileFormat::kChainTxt: set(kCtSecondsLeft, minutes_left * 60); break;
    case DropFileFormat::kDoor32Sys: set(kD32MinutesLeft, minutes_left); break;
  }
  std::string text;
  for (const DropFileLine& line : lines) text += line.text + line.end;
  return text;
}

void WriteBackDropFile(const DropFile& file, std::int64_t minutes_left, std::int32_t kb_today) {
  ReplaceFile(file.path, WriteBackText(file, minutes_left, kb_today));
}

std::string ModUserText(int minute_change) {
  std::string text;
  for (int line = 1; line <= kModUserLines; ++line) {
    if (line == kModUserMinutesLine) text += std::to_string(minute_change);
    text += "\r\n";
  }
  return text;
}

void WriteModUser(const std::string& path, int minute_change) {
  ReplaceFile(path, ModUserText(minute_change));
}

}  // namespace grimbo
