// Drop files: how another board hands its caller to a door, and how the door
// hands results back.
//
// DOOR32.SYS (11 lines), DOOR.SYS (52 lines, or the older 31), DORINFOn.DEF
// (13 lines, 12 from some boards) and WWIV's CHAIN.TXT (30 lines and more)
// are read by their content, whatever the board named the file: DOOR.SYS
// begins with its comm port ("COM1:", "COM0" when local), DORINFOn.DEF has
// it on line 4, DOOR32.SYS and CHAIN.TXT begin with a number (comm type,
// user number) and differ in length. Lines end in CR LF or LF. Only the lines
// the door uses are checked; a file that is missing, short or wrong on one
// of them is a DropFileError of one line naming the file and the line.
//
// The file is the board's and may hold the caller's password: it must be a
// regular file of at most 64 KB, and a name or alias holding a control byte
// (a NUL, an ESC, a CR inside a line) is refused rather than cut, so no
// decoy name can end up as a protected user's.
//
// Writing back changes only the lines of the time left and (DOOR.SYS) the KB
// downloaded today, each clamped to what a signed 32-bit field holds; every
// other byte of the file stays as the board wrote it, and the new copy gets
// the old one's mode and owner. MODUSER.DAT is the user-change file of boards
// that read one after a door: nine lines, of which the door fills only line
// 9, the change of minutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo {

enum class DropFileFormat { kDoor32Sys, kDoorSys, kDorInfo, kChainTxt };

/// How DOOR32.SYS says the caller is connected (line 1).
enum class CommType { kLocal = 0, kSerial = 1, kTelnet = 2 };

/// The largest drop file read: the longest layout is a few hundred bytes.
inline constexpr std::size_t kMaxDropFileBytes = 64 * 1024;

/// One line as the board wrote it: its text and its line end ("\r\n", "\n"
/// or none for a last line without one).
struct DropFileLine {
  std::string text;
  std::string end;
};

struct DropFile {
  std::string path;
  DropFileFormat format = DropFileFormat::kDoor32Sys;
  std::string real_name;
  std::string alias;  ///< empty when the file has none
  std::int16_t security_level = 0;
  std::int64_t minutes_left = 0;             ///< 0 or more, as the board wrote it
  std::optional<std::int64_t> seconds_left;  ///< DOOR.SYS line 18
  bool ansi = false;
  int node = 0;  ///< 1-255; 0: the file names none
  /// DOOR.SYS lines 30 and 31; neither when both are 0, which boards write
  /// when they do not count KB.
  std::optional<std::int32_t> kb_today;
  std::optional<std::int32_t> kb_per_day;
  CommType comm_type = CommType::kLocal;  ///< DOOR32.SYS line 1; else local
  std::int64_t comm_handle = 0;           ///< DOOR32.SYS line 2
  std::vector<DropFileLine> lines;
};

struct DropFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The name of a format as a sysop knows it: "DOOR32.SYS", "DOOR.SYS",
/// "DORINFO1.DEF" or "CHAIN.TXT".
std::string_view DropFileFormatName(DropFileFormat format);

/// Reads and checks the drop file at path: a regular file of at most
/// kMaxDropFileBytes. A DORINFOn.DEF names its node in its file name.
DropFile ReadDropFile(const std::string& path);
/// Checks bytes as the drop file named path; the reading behind ReadDropFile.
DropFile ParseDropFile(const std::string& path, std::string_view bytes);

/// The file's bytes with the time left and (DOOR.SYS) the KB downloaded today
/// replaced, the seconds (DOOR.SYS line 18, CHAIN.TXT line 16) computed from
/// the minutes.
std::string WriteBackText(const DropFile& file, std::int64_t minutes_left, std::int32_t kb_today);
/// Rewrites the drop file in place: a new file of the old one's mode and
/// owner, created exclusively beside it, renamed over it.
void WriteBackDropFile(const DropFile& file, std::int64_t minutes_left, std::int32_t kb_today);

inline constexpr int kModUserLines = 9;
inline constexpr int kModUserMinutesLine = 9;
/// The text of a MODUSER.DAT: the change of minutes on line 9, the other
/// lines empty, CR LF line ends.
std::string ModUserText(int minute_change);
void WriteModUser(const std::string& path, int minute_change);

}  // namespace grimbo
