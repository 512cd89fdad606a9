// grimbo user add|set|show|list|passwd|key|fix-names (delete has a file of
// its own, user_delete.cpp): the sysop's hand on the board's users and their
// network accounts.
//
// The daily counters belong to the day of the user's last call; what show
// and list print is how they stand today, and set of a counter sets today's.
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/board_settings.h"
#include "board/password_hash.h"
#include "board/user_base.h"
#include "host/utf8_cp437.h"
#include "net/logon_dialog.h"
#include "net/public_key.h"

namespace grimbo {
namespace {

// Each AddUser function registers one subcommand and leaves the work to a callback, which runs
// only once the command line has been parsed. Arguments reach it through a shared_ptr that the
// callback holds, because the registering function has long returned by then. The callbacks open a
// UserBase on the system directory and look up or change a user by name; they refuse by throwing
// CLI::RuntimeError with exit code 1. Commands that write use CheckedSystemDirectory, while those
// that only read use ReadableSystemDirectory and kReadOnlyUse. Names are CP437 from the parser on
// and become UTF-8 again only for output.
constexpr int kMaxSecurity = std::numeric_limits<std::int16_t>::max();
constexpr int kMaxMinutes = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t kMaxKb = std::numeric_limits<std::int32_t>::max();

/// A new user's name or alias under the rules of a network sign-up, so
/// the sysop's hand makes no name a caller could not: no control byte, no
/// blanks around it, not "new", no far board's [TAG].
void CheckNewName(const std::string& text, const char* what) {
  const std::string quoted = std::string(what) + " \"" + PrintableName(text) + "\"";
  if (!IsNetworkName(text))
    throw CLI::RuntimeError(
        quoted + " is not a name a caller may have (letters, digits and signs, not \"new\")", 1);
  // Outer blanks are refused, not trimmed in silence, so the name stored is the one the sysop
  // typed.
  if (TrimmedName(text) != text)
    throw CLI::RuntimeError(quoted + " has blanks before or after it", 1);
  if (HasBoardTag(text))
    throw CLI::RuntimeError(quoted + " begins with a [TAG], which is for other boards' callers", 1);
}

// Shared by add and set. The values alone cannot tell an option left out from one given its
// default, so the option pointers are kept beside them; CLI11 owns the options. In add, kb_option
// and time_option stay null.
struct UserArgs {
  std::string name;
  std::string alias;
  int security = 0;
  std::int32_t kb_today = 0;
  int time_left = 0;
  bool ansi = false;
  bool no_ansi = false;
  CLI::Option* alias_option = nullptr;
  CLI::Option* security_option = nullptr;
  CLI::Option* kb_option = nullptr;
  CLI::Option* time_option = nullptr;
};

// Tells "--security 0" from no --security at all, though both leave 0 in the field. A null option,
// one the command never registered, counts as not given.
bool Given(const CLI::Option* option) { return option && option->count() > 0; }

/// A CP437 name as UTF-8, padded to the 25 characters of a name column.
std::string Column(std::string_view cp437) {
  std::string text = PrintableName(cp437);
  std::size_t shown = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so characters are counted,
  // not bytes: "José" is 5 bytes but 4 characters and gets 21 blanks.
  for (char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // The test also keeps 25 - shown from wrapping round, as both are unsigned; a longer text is
  // left whole.
  if (shown < 25) text.append(25 - shown, ' ');
  return text;
}

// CLI11 writes into args while parsing, after this function has returned, so the caller must keep
// args alive until then.
void AddNameAndFields(CLI::App& cmd, UserArgs& args) {
  cmd.add_option("NAME", args.name, "the user's name")->required()->transform(Cp437Name());
  args.alias_option =
      cmd.add_option("--alias", args.alias, "alias, at most 25 characters")->transform(Cp437Name());
  // The range 0 to 32767 is what makes the later cast to int16_t lossless; 40000 would come out as
  // -25536.
  args.security_option = cmd.add_option("--security", args.security, "security level")
                             ->check(CLI::Range(0, kMaxSecurity));
}

void AddUserAdd(CLI::App& user, AppOptions& options) {
  auto args = std::make_shared<UserArgs>();
  CLI::App* cmd = user.add_subcommand("add", "register a user (an ANSI terminal unless --no-ansi)");
  AddNameAndFields(*cmd, *args);
  cmd->add_flag("--no-ansi", args->no_ansi, "the user's terminal shows no ANSI codes");
  cmd->callback(Reporting([&options, args] {
    // The names are checked before the user base is opened, so a refused one leaves it untouched.
    CheckName(args->name, "the name", false);
    CheckName(args->alias, "the alias", true);
    CheckNewName(args->name, "the name");
    if (!args->alias.empty()) CheckNewName(args->alias, "the alias");
    const std::string dir = CheckedSystemDirectory(options);
    UserBase users(dir, false);
    StoredUser user;
    user.record.name = args->name;
    user.record.alias = args->alias;
    // The board's level for new users is read only when --security is missing; an explicit 0 is
    // kept as 0.
    user.record.security_level = static_cast<std::int16_t>(
        Given(args->security_option) ? args->security : ReadBoardSettings(dir).new_user_security);
    user.record.terminal_flags = args->no_ansi ? 0 : kAnsiTerminalFlag;
    // Must come before Add, so that the stored record already carries today's counters.
    users.ApplyDay(user, TodayDate());
    if (!users.Add(user))
      throw CLI::RuntimeError("a user named \"" + PrintableName(args->name) + "\" is already there",
                              1);
  }));
}

// Changes only what was given on the command line; NAME serves to find the user and is not itself
// changed.
void AddUserSet(CLI::App& user, AppOptions& options) {
  auto args = std::make_shared<UserArgs>();
  CLI::App* cmd = user.add_subcommand("set", "change a user");
  AddNameAndFields(*cmd, *args);
  args->kb_option = cmd->add_option("--kb-today", args->kb_today, "KB downloaded today")
                        ->check(CLI::Range(std::int32_t{0}, kMaxKb));
  args->time_option = cmd->add_option("--time-left", args->time_left, "minutes left today")
                          ->check(CLI::Range(0, kMaxMinutes));
  CLI::Option* ansi = cmd->add_flag("--ansi", args->ansi, "the user's terminal shows ANSI codes");
  cmd->add_flag("--no-ansi", args->no_ansi, "the user's terminal shows no ANSI codes")
      ->excludes(ansi);
  cmd->callback(Reporting([&options, args] {
    if (Given(args->alias_option)) CheckName(args->alias, "the alias", true);
    UserBase users(CheckedSystemDirectory(options), false);
    const std::string today = TodayDate();
    // The edits are made inside Change, on the record it hands over, and a false result means no
    // user has that name.
    const bool found = users.Change(args->name, [&](StoredUser& u) {
      if (Given(args->alias_option)) u.record.alias = args->alias;
      if (Given(args->security_option))
        u.record.security_level = static_cast<std::int16_t>(args->security);
      if (args->ansi) u.record.terminal_flags |= kAnsiTerminalFlag;
      // Clears the whole kAnsiTerminalFlags mask, where --ansi sets the single kAnsiTerminalFlag;
      // the other terminal bits stay. The ~ works on an int, hence the cast back to 16 bits.
      if (args->no_ansi) u.record.terminal_flags &= static_cast<std::uint16_t>(~kAnsiTerminalFlags);
      // Without either option the day is not applied, so a change of alias alone leaves the
      // counters as they were stored. With just one of them, the other counter is brought to today
      // as well.
      if (Given(args->kb_option) || Given(args->time_option)) {
        // Today's counters: yesterday's are first started afresh, then set.
        users.ApplyDay(u, today);
        if (Given(args->kb_option)) u.record.kb_downloaded_today = args->kb_today;
        if (Given(args->time_option)) u.minutes_left = args->time_left;
      }
    });
    if (!found) NoSuchUser(args->name);
  }));
}

void AddUserShow(CLI::App& user, AppOptions& options) {
  auto name = std::make_shared<std::string>();
  CLI::App* cmd = user.add_subcommand("show", "one user, one field: value line each");
  cmd->add_option("NAME", *name, "the user's name")->required()->transform(Cp437Name());
  cmd->callback(Reporting([&options, name] {
    UserBase users(ReadableSystemDirectory(options), kReadOnlyUse);
    std::optional<StoredUser> user = users.Find(*name);
    // The next line dereferences user, so this relies on NoSuchUser not returning.
    if (!user) NoSuchUser(*name);
    // Works on the copy Find returned and nothing writes it back, so showing a user does not start
    // their new day.
    users.ApplyDay(*user, TodayDate());
    // Prints the name as stored, not as typed. Of the password only its presence is told, never
    // the hash.
    std::cout << "name: " << PrintableName(user->record.name) << "\n"
              << "alias: " << PrintableName(user->record.alias) << "\n"
              << "security: " << user->record.security_level << "\n"
              << "kb_today: " << user->record.kb_downloaded_today << "\n"
              << "time_left: " << user->minutes_left << "\n"
              << "network_password: "
              << (users.PasswordHash(user->record.name).empty() ? "no" : "yes") << "\n"
              << "ssh_keys: " << users.SshKeys(user->record.name).size() << "\n";
  }));
}

void AddUserList(CLI::App& user, AppOptions& options) {
  CLI::App* cmd = user.add_subcommand("list", "every user, one line each, in record order");
  cmd->callback(Reporting([&options] {
    UserBase users(ReadableSystemDirectory(options), kReadOnlyUse);
    const std::string today = TodayDate();
    std::printf("%-25s  %-25s  %8s  %4s  %8s  %9s\n", "name", "alias", "security", "ansi",
                "kb_today", "time_left");
    for (StoredUser& user : users.All()) {
      users.ApplyDay(user, today);
      // The two names take a plain %s because Column has padded them by character; %-25s would
      // count bytes and shift the rows that hold accented letters. The other widths must match the
      // heading above.
      std::printf("%s  %s  %8d  %4s  %8d  %9d\n", Column(user.record.name).c_str(),
                  Column(user.record.alias).c_str(), user.record.security_level,
                  HasAnsi(user.record) ? "yes" : "no", user.record.kb_downloaded_today,
                  user.minutes_left);
    }
  }));
}

/// One line of standard input without its line end; on a terminal nothing
/// typed is echoed.
std::string ReadSecretLine(const char* prompt) {
  // With a pipe or a file as input there is no prompt and no terminal mode to change.
  const bool terminal = isatty(STDIN_FILENO) == 1;
  termios saved{};
  if (terminal) {
    // The prompt goes to standard error, which keeps standard output free of it.
    std::fputs(prompt, stderr);
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also throws away what was typed before echo went off, so no stray keys end up in
    // the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  // A failed read is only noted here and thrown further down, after the terminal has its echo
  // back. A last line without a line end still counts as read.
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line break is supplied here.
    std::fputs("\n", stderr);
  }
  if (!got) throw CLI::RuntimeError("no password given", 1);
  // A line piped from a file with CR LF ends would otherwise carry the CR into the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void AddUserPasswd(CLI::App& user, AppOptions& options) {
  auto name = std::make_shared<std::string>();
  CLI::App* cmd = user.add_subcommand(
      "passwd", "set a user's network password (asked twice, or one line on standard input)");
  cmd->add_option("NAME", *name, "the user's name")->required()->transform(Cp437Name());
  cmd->callback(Reporting([&options, name] {
    UserBase users(CheckedSystemDirectory(options), false);
    // Asked first, so nobody types a password twice for a user who does not exist.
    if (!users.Find(*name)) NoSuchUser(*name);
    const std::string password = ReadSecretLine("Password: ");
    // The second entry is asked for only on a terminal; piped input is a single line, and a second
    // read would fail.
    if (isatty(STDIN_FILENO) == 1 && ReadSecretLine("Again: ") != password)
      throw CLI::RuntimeError("the two passwords differ; nothing changed", 1);
    if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength)
      throw CLI::RuntimeError("a password has " + std::to_string(kMinPasswordLength) + " to " +
                                  std::to_string(kMaxPasswordLength) + " characters",
                              1);
    // Only the hash is handed over for storing. The user may have gone while the password was
    // being typed, so the result is checked again.
    if (!users.SetPasswordHash(*name, HashPassword(password))) NoSuchUser(*name);
  }));
}

// The remove number counts from 1, so its 0 is no key's number.
struct KeyArgs {
  std::string name;
  std::string file;
  bool list = false;
  std::size_t remove = 0;
  CLI::Option* remove_option = nullptr;
};

void AddUserKey(CLI::App& user, AppOptions& options) {
  auto args = std::make_shared<KeyArgs>();
  CLI::App* cmd = user.add_subcommand(
      "key", "a user's SSH public keys: add one from FILE, --list them or --remove N");
  cmd->add_option("NAME", args->name, "the user's name")->required()->transform(Cp437Name());
  CLI::Option* file_option = cmd->add_option(
      "FILE", args->file, "the public key, as ssh-keygen writes it (id_ed25519.pub)");
  CLI::Option* list = cmd->add_flag("--list", args->list, "the user's keys, numbered from 1");
  args->remove_option = cmd->add_option("--remove", args->remove, "remove the user's key number N")
                            ->check(CLI::PositiveNumber);
  // FILE, --list and --remove shut each other out in pairs, so the callback may test them in turn.
  // That none was given is caught there, not by the parser.
  file_option->excludes(list)->excludes(args->remove_option);
  list->excludes(args->remove_option);
  cmd->callback(Reporting([&options, args] {
    if (args->list) {
      // Listing opens the base for reading only and returns before the writing one below is
      // opened.
      UserBase users(ReadableSystemDirectory(options), kReadOnlyUse);
      if (!users.Find(args->name)) NoSuchUser(args->name);
      std::size_t n = 0;
      for (const std::string& key : users.SshKeys(args->name))
        std::cout << ++n << ": " << Printable(key) << "\n";
      return;
    }
    UserBase users(CheckedSystemDirectory(options), false);
    if (Given(args->remove_option)) {
      // Looked up apart, because a false from RemoveSshKey is reported as a missing key number and
      // would mislead for an unknown user.
      if (!users.Find(args->name)) NoSuchUser(args->name);
      if (!users.RemoveSshKey(args->name, args->remove))
        throw CLI::RuntimeError("\"" + PrintableName(args->name) + "\" has no key " +
                                    std::to_string(args->remove) + " (grimbo user key NAME --list)",
                                1);
      return;
    }
    if (args->file.empty()) throw CLI::RuntimeError("give the key's FILE, --list or --remove N", 1);
    std::ifstream in(args->file);
    std::string line;
    // Only the first line is read; an empty file fails here just like one that cannot be opened.
    if (!in || !std::getline(in, line))
      throw CLI::RuntimeError("cannot read a public key from " + Printable(args->file), 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // What gets stored is the form CheckedPublicKey returns, not the line as read.
    const std::optional<std::string> key = CheckedPublicKey(line);
    if (!key)
      throw CLI::RuntimeError(
          Printable(args->file) + " holds no SSH public key (type base64 [comment])", 1);
    if (!users.AddSshKey(args->name, *key)) NoSuchUser(args->name);
  }));
}

/// A name or alias of the first release typed in UTF-8, as CP437; nullopt
/// when it is none (plain ASCII, CP437 already) or CP437 lacks a character.
std::optional<std::string> Cp437Form(const std::string& text, std::string& lacking) {
  // Both nullopt cases mean "leave it", but only the conversion names a character in lacking, and
  // that is how the caller knows to report it.
  if (!IsWideUtf8(text)) return std::nullopt;
  return Utf8ToCp437(text, &lacking);
}

void AddUserFixNames(CLI::App& user, AppOptions& options) {
  CLI::App* cmd = user.add_subcommand(
      "fix-names", "turn names and aliases stored in UTF-8 (by the first release) into CP437");
  cmd->callback(Reporting([&options] {
    UserBase users(CheckedSystemDirectory(options), false);
    for (const StoredUser& found : users.All()) {
      // Fresh for each user, or one user's missing character would be reported again for the next.
      std::string lacking;
      const std::string& name = found.record.name;
      const std::optional<std::string> new_name = Cp437Form(name, lacking);
      const std::optional<std::string> new_alias = Cp437Form(found.record.alias, lacking);
      // Shown as the bytes were meant: the UTF-8 itself.
      if (!lacking.empty())
        std::cout << Printable(name) << ": \"" << Printable(lacking)
                  << "\" is no character of CP437; left as it is\n";
      // Name and alias are judged apart: if only one can be converted, that one is changed and the
      // other stays, and both messages appear.
      if (!new_name && !new_alias) continue;
      // Both fields go in one Change, found by the old name; after a rename, a second call with
      // that name would no longer find the user.
      users.Change(name, [&](StoredUser& u) {
        if (new_name) u.record.name = *new_name;
        if (new_alias) u.record.alias = *new_alias;
      });
      std::cout << Printable(name) << ": now kept in CP437\n";
    }
  }));
}

}  // namespace

// The callbacks keep a reference to options, so it must outlive the parsing of the command line.
void AddUserCommand(CLI::App& app, AppOptions& options) {
  CLI::App* user = app.add_subcommand(
      "user", "the board's users: add, set, show, list, passwd, key, delete, fix-names");
  // Exactly one subcommand must follow, so a bare "grimbo user" is an error.
  user->require_subcommand(1);
  AddUserAdd(*user, options);
  AddUserSet(*user, options);
  AddUserShow(*user, options);
  AddUserList(*user, options);
  AddUserPasswd(*user, options);
  AddUserKey(*user, options);
  AddUserDeleteCommand(*user, options);
  AddUserFixNames(*user, options);
}

}  // namespace grimbo
