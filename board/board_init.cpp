// grimbo init's work: the files of a new board, each created exclusively.
#include "board/board_init.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "board/board_settings.h"
#include "board/user_base.h"
#include "common/body_part.h"
#include "common/data_paths.h"
#include "common/file_handle.h"

namespace grimbo {
namespace {

// Builds the content of a new board and puts it on disk, one file at a time. InitBoard checks the
// node count and the directory, then has CreateUserBase fill USERS.DB and CreateFile write the
// text files, and sorts each file name into created or kept. The order matters: USERS.DB comes
// first, and within it the limits go in before the demo users whose minutes depend on them. A
// failure is thrown and ends the run, but files finished by then stay, and a later run reports
// them as kept.
struct PinDefault {
  int cost_kb, cost_time, damage_kb, damage_time;
};

// A curse costs the curser less than it takes from the victim; the head is
// dearest, the foot cheapest.
// In the order of kPartNames: Head, Arm, Heart, Groin, Knee, Foot.
// clang-format off
constexpr PinDefault kPinDefaults[kPartCount] = {
    {100, 5, 250, 10}, {20, 1, 50, 2},   {80, 4, 200, 8},
    {60, 3, 150, 6},   {40, 2, 100, 4}, {10, 1, 25, 1},
};
// clang-format on

// clang-format off
constexpr SecurityLimit kDemoLimits[] = {
    {10, 1000, 60}, {20, 2000, 90}, {50, 5000, 120}, {100, 32000, 480}};

struct DemoUser {
  const char* name;
  const char* alias;
  std::int16_t security;
  bool ansi;
};
// clang-format on

// clang-format off
constexpr DemoUser kDemoUsers[] = {
    {"Sysop", "The Keeper", 100, true},       {"Mildred Hexley", "Granny Hex", 20, true},
    {"Esme Nightshade", "Shade", 10, true},   {"Patrick O'Malley", "Paddy", 10, true},
    {"Barnaby Thorn", "", 10, false},
};
// clang-format on

std::string GrimboIniText() {
  // AliasMode and SharedPlay are written commented out. For AliasMode this is needed, since its
  // mere presence switches it on and a line such as AliasMode=0 would do so too.
  std::string text =
      "; GRIMBO.INI: the settings of the Grimbo modules GRIMBO, GR_CHECK and\n"
      "; GR_STATS, read once as each module starts. Key=Value lines; a line that\n"
      "; starts with ';' is a comment; key names may be written in any case.\n"
      "\n"
      "; The six pins. For each body part:\n"
      ";   PinCostKB<part>    KB of today's download allowance the curser pays\n"
      ";   PinCostTime<part>  minutes of the call the curser pays\n"
      ";   PinDamKB<part>     KB the victim loses at the next logon\n"
      ";   PinDamTime<part>   minutes the victim loses at the next logon\n"
      "; Whole numbers from -32768 to 32767; one outside is taken as the nearer end.\n";
  // The index p ties kPinDefaults to kPartNames, so both must keep one order or a part gets
  // another's prices. For p = 0 this writes PinCostKBHead=100, PinCostTimeHead=5, PinDamKBHead=250
  // and PinDamTimeHead=10.
  for (int p = 0; p < kPartCount; ++p) {
    const PinDefault& pin = kPinDefaults[p];
    const std::string part(kPartNames[static_cast<std::size_t>(p)]);
    text += "\n; " + part + "\n";
    text += "PinCostKB" + part + "=" + std::to_string(pin.cost_kb) + "\n";
    text += "PinCostTime" + part + "=" + std::to_string(pin.cost_time) + "\n";
    text += "PinDamKB" + part + "=" + std::to_string(pin.damage_kb) + "\n";
    text += "PinDamTime" + part + "=" + std::to_string(pin.damage_time) + "\n";
  }
  text +=
      "\n"
      "; With AliasMode present (whatever its value) callers are named and found\n"
      "; by their alias instead of their name. Remove the ';' to switch it on.\n"
      ";AliasMode=1\n"
      "\n"
      "; SharedPlay=1 lets callers on every node be in Grimbo at once, instead of\n"
      "; one node at a time; GRIMBO.BSY then guards only each change of the curse\n"
      "; files. Remove the ';' to switch it on.\n"
      ";SharedPlay=1\n"
      "\n"
      "; Shown in place of the name of a curser listed in GRIMBO.ANO (at most 25\n"
      "; characters).\n"
      "AnonStr=A dark stranger\n"
      "\n"
      "; The least time, in minutes, that a curse leaves its victim with.\n"
      "MinTime=10\n"
      "\n"
      "; Run after a statistics list: a module of the board and its arguments.\n"
      "; ENTER shows the continue prompt and waits for Enter.\n"
      "EnterPEX=ENTER\n";
  return text;
}

std::string PathIn(const std::string& dir, std::string_view file) {
  return (std::filesystem::path(dir) / file).string();
}

// Creates file with text unless it exists; true when this call created it.
bool CreateFile(const std::string& dir, std::string_view file, const std::string& text) {
  const std::string path = PathIn(dir, file);
  // Mode "x" makes the existence test and the creation one step, so a file that appears in between
  // is not truncated, as it could be with a separate check before "w".
  FileHandle out(path, "wx");
  if (!out) {
    if (errno == EEXIST) return false;
    throw BoardError("cannot create " + path + ": " + std::strerror(errno));
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
  // Close comes first in the condition so that it runs even after a short write. Its result counts
  // too, because buffered bytes may reach the disk only then and a full disk may show up only
  // here.
  if (!out.Close() || !written) {
    // errno is saved before std::remove, which may change it. The partial file has to go, or the
    // next init would find it and keep it as the sysop's own.
    const int error = errno;
    std::remove(path.c_str());
    throw BoardError("cannot write " + path + ": " + std::strerror(error));
  }
  return true;
}

// USERS.DB: an empty or missing file gets the tables, the limits and, when
// asked, the demo users; a user base that is there is only checked.
bool CreateUserBase(const std::string& dir, bool demo_users) {
  UserBase users(dir, true);
  if (!users.Created()) return false;
  // MinutesPerDay is asked below for levels 100, 20 and 10, and each of them has a row in
  // kDemoLimits. A demo user with a new level needs a row there as well.
  for (const SecurityLimit& limit : kDemoLimits) users.SetLimit(limit);
  if (!demo_users) return true;
  for (const DemoUser& demo : kDemoUsers) {
    StoredUser user;
    user.record.name = demo.name;
    user.record.alias = demo.alias;
    user.record.security_level = demo.security;
    user.record.terminal_flags = demo.ansi ? kAnsiTerminalFlag : 0;
    user.minutes_left = users.MinutesPerDay(demo.security);
    users.Add(user);
  }
  return true;
}

}  // namespace

// The checks run from missing to wrong kind to not writable, so the sysop reads the most basic
// cause. Making a file in a directory takes both write and search permission, hence W_OK together
// with X_OK.
void RequireSystemDirectory(const std::string& dir, bool writable) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec))
    throw BoardError("no system directory at " + dir + " (grimbo init makes one)");
  if (!std::filesystem::is_directory(dir, ec))
    throw BoardError("the system directory " + dir + " is not a directory");
  if (writable && access(dir.c_str(), W_OK | X_OK) != 0)
    throw BoardError("the system directory " + dir + " is not writable");
}

InitReport InitBoard(const std::string& dir, int nodes, bool demo_users) {
  // The same range as Nodes in BOARD.INI, so ReadBoardSettings accepts what is written here. It is
  // tested before anything touches the disk.
  if (nodes < 1 || nodes > 255)
    throw BoardError("the number of nodes must be from 1 to 255, not " + std::to_string(nodes));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The error code decides, not the return value, which is also false when the directory was
  // already there.
  if (ec) throw BoardError("cannot make the system directory " + dir + ": " + ec.message());
  RequireSystemDirectory(dir);

  // Every setting but nodes keeps its default. They reach the disk only in a new BOARD.INI: with
  // one already there, the nodes argument changes nothing.
  BoardSettings settings;
  settings.nodes = nodes;
  InitReport report;
  auto note = [&report](std::string_view file, bool created) {
    (created ? report.created : report.kept).emplace_back(file);
  };
  // The user base first: a file there that is not one stops init before it
  // has made anything else.
  note(kUserBaseFile, CreateUserBase(dir, demo_users));
  note(kIniFile, CreateFile(dir, kIniFile, GrimboIniText()));
  note(kProtectedFile, CreateFile(dir, kProtectedFile, ""));
  note(kAnonymousFile, CreateFile(dir, kAnonymousFile, ""));
  note(kBoardSettingsFile, CreateFile(dir, kBoardSettingsFile, BoardSettingsText(settings)));
  return report;
}

}  // namespace grimbo
