// Drop files: how another board hands its caller to a door, and how the door
// hands results back.
//
// DOOR32.SYS (11 lines) and DOOR.SYS (52 lines, or the older 31) are read by
// their content: DOOR.SYS begins with its comm port ("COM1:", "COM0:" when
// local), DOOR32.SYS with its comm type, a number. Lines end in CR LF or LF.
// Only the lines the door uses are checked; a file that is missing, short or
// wrong on one of them is a DropFileError of one line naming the file and
// the line.
//
// Writing back changes only the lines of the time left and (DOOR.SYS) the KB
// downloaded today; every other byte of the file stays as the board wrote it.
// MODUSER.DAT is the user-change file of boards that read one after a door:
// nine lines, of which the door fills only line 9, the change of minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grimbo {

enum class DropFileFormat { kDoor32Sys, kDoorSys };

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
  std::string alias;                        ///< empty when the file has none
  std::int16_t security_level = 0;
  int minutes_left = 0;                     ///< 0 or more
  std::optional<int> seconds_left;          ///< DOOR.SYS line 18
  bool ansi = false;
  int node = 1;
  std::optional<std::int32_t> kb_today;     ///< DOOR.SYS line 30
  std::optional<std::int32_t> kb_per_day;   ///< DOOR.SYS line 31
  std::vector<DropFileLine> lines;
};

struct DropFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The name of a format as a sysop knows it: "DOOR32.SYS" or "DOOR.SYS".
std::string_view DropFileFormatName(DropFileFormat format);

/// Reads and checks the drop file at path.
DropFile ReadDropFile(const std::string& path);
/// Checks bytes as the drop file named path; the reading behind ReadDropFile.
DropFile ParseDropFile(const std::string& path, std::string_view bytes);

/// The file's bytes with the time left and (DOOR.SYS) the KB downloaded today
/// replaced; seconds_left goes to DOOR.SYS line 18.
std::string WriteBackText(const DropFile& file, int minutes_left, int seconds_left,
                          std::int32_t kb_today);
/// Rewrites the drop file in place (a new file renamed over the old one).
void WriteBackDropFile(const DropFile& file, int minutes_left, int seconds_left,
                       std::int32_t kb_today);

inline constexpr int kModUserLines = 9;
inline constexpr int kModUserMinutesLine = 9;
/// The text of a MODUSER.DAT: the change of minutes on line 9, the other
/// lines empty, CR LF line ends.
std::string ModUserText(int minute_change);
void WriteModUser(const std::string& path, int minute_change);

}  // namespace grimbo
