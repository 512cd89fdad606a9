// Reading DOOR32.SYS and DOOR.SYS by their published layouts, and the files
// written back for the board.
#include "door/drop_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/file_handle.h"

namespace grimbo {
namespace {

// DOOR32.SYS, one field a line.
constexpr int kD32CommType = 1;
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
    const std::string ends = lines_.empty() ? "the file is empty"
                                            : "the file ends after line " +
                                                  std::to_string(lines_.size());
    Fail(static_cast<int>(lines_.size()) + 1,
         "missing: " + std::string(layout) + ", and " + ends);
  }

  std::string_view Text(int line) const { return lines_[static_cast<std::size_t>(line - 1)].text; }
  bool Has(int line) const { return static_cast<int>(lines_.size()) >= line; }

  long long Number(int line, std::string_view field, long long low, long long high) const {
    const std::string_view text = Trim(Text(line));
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
  int TimeCount(int line, std::string_view field) const {
    const long long value = Number(line, field, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
    return value < 0 ? 0 : static_cast<int>(value);
  }

  std::string Name(int line) const { return std::string(Trim(Text(line))); }

 private:
  const std::string& path_;
  const std::vector<DropFileLine>& lines_;
};

constexpr long long kMaxInt32 = std::numeric_limits<std::int32_t>::max();

void ReadDoor32(const Reader& in, DropFile& file) {
  in.Need(kD32Lines, "DOOR32.SYS has 11 lines");
  file.real_name = in.Name(kD32RealName);
  file.alias = in.Name(kD32Alias);
  file.security_level = static_cast<std::int16_t>(in.Number(kD32Security, "security level", 0, 32767));
  file.minutes_left = in.TimeCount(kD32MinutesLeft, "minutes left");
  file.ansi = in.Number(kD32Emulation, "emulation", 0, 4) != 0;
  file.node = static_cast<int>(in.Number(kD32Node, "node", 1, 255));
  if (file.real_name.empty() && file.alias.empty()) in.Fail(kD32RealName, "no real name and no alias");
}

void ReadDoorSys(const Reader& in, DropFile& file) {
  in.Need(kDsOldLines, "DOOR.SYS has 52 lines (31 in its older form)");
  file.node = static_cast<int>(in.Number(kDsNode, "node", 1, 255));
  file.real_name = in.Name(kDsRealName);
  file.security_level = static_cast<std::int16_t>(in.Number(kDsSecurity, "security level", 0, 32767));
  file.seconds_left = in.TimeCount(kDsSecondsLeft, "seconds left");
  file.minutes_left = in.TimeCount(kDsMinutesLeft, "minutes left");
  std::string graphics = in.Name(kDsGraphics);
  for (char& ch : graphics) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (graphics == "GR" || graphics == "RIP")
    file.ansi = true;
  else if (graphics != "NG" && graphics != "7E")
    in.Fail(kDsGraphics, "graphics mode " + Quoted(in.Text(kDsGraphics)) + " is not GR, NG or 7E");
  file.kb_today = static_cast<std::int32_t>(in.Number(kDsKbToday, "KB downloaded today", 0, kMaxInt32));
  file.kb_per_day = static_cast<std::int32_t>(in.Number(kDsKbPerDay, "daily KB limit", 0, kMaxInt32));
  if (in.Has(kDsAlias)) file.alias = in.Name(kDsAlias);
  if (file.real_name.empty() && file.alias.empty()) in.Fail(kDsRealName, "no real name and no alias");
}

/// Writes text to path through a new file renamed over it, so a board never
/// reads half a file.
void ReplaceFile(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  FileHandle out(fresh, "wb");
  bool ok = static_cast<bool>(out) && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
  ok = out.Close() && ok;
  if (!ok || std::rename(fresh.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(fresh.c_str());
    throw DropFileError(path + ": cannot write: " + std::strerror(error));
  }
}

}  // namespace

std::string_view DropFileFormatName(DropFileFormat format) {
  return format == DropFileFormat::kDoorSys ? "DOOR.SYS" : "DOOR32.SYS";
}

DropFile ParseDropFile(const std::string& path, std::string_view bytes) {
  DropFile file;
  file.path = path;
  file.lines = SplitLines(bytes);
  const Reader in(path, file.lines);
  if (file.lines.empty()) in.Fail(1, "missing: the file is empty");
  // DOOR.SYS opens with its comm port, "COM0:" to "COM9:"; DOOR32.SYS with a
  // comm type; the name of the file may be anything the board chose.
  if (StartsWithCom(file.lines[0].text)) {
    file.format = DropFileFormat::kDoorSys;
    ReadDoorSys(in, file);
  } else {
    const std::string_view first = Trim(file.lines[0].text);
    unsigned comm_type = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), comm_type);
    if (first.empty() || error != std::errc() || end != first.data() + first.size())
      in.Fail(kD32CommType, Quoted(file.lines[0].text) +
                                " is neither the comm port of DOOR.SYS (COM0: to COM9:) nor the comm "
                                "type of DOOR32.SYS (0 local, 1 serial, 2 telnet)");
    ReadDoor32(in, file);
  }
  return file;
}

DropFile ReadDropFile(const std::string& path) {
  FileHandle in(path, "rb");
  if (!in) throw DropFileError(path + ": cannot read the drop file: " + std::strerror(errno));
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(in.get())) throw DropFileError(path + ": cannot read the drop file");
  return ParseDropFile(path, bytes);
}

std::string WriteBackText(const DropFile& file, int minutes_left, int seconds_left,
                          std::int32_t kb_today) {
  std::vector<DropFileLine> lines = file.lines;
  auto set = [&lines](int line, long long value) {
    lines[static_cast<std::size_t>(line - 1)].text = std::to_string(value);
  };
  if (file.format == DropFileFormat::kDoorSys) {
    set(kDsSecondsLeft, seconds_left);
    set(kDsMinutesLeft, minutes_left);
    set(kDsKbToday, kb_today);
  } else {
    set(kD32MinutesLeft, minutes_left);
  }
  std::string text;
  for (const DropFileLine& line : lines) text += line.text + line.end;
  return text;
}

void WriteBackDropFile(const DropFile& file, int minutes_left, int seconds_left,
                       std::int32_t kb_today) {
  ReplaceFile(file.path, WriteBackText(file, minutes_left, seconds_left, kb_today));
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
