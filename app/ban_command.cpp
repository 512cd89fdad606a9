// grimbo ban add|list|remove: the networks grimbo serve refuses at accept,
// kept in USERS.DB. A running server sees a change at its next connection.
#include <iostream>
#include <memory>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/address_prefix.h"
#include "board/user_base.h"

namespace grimbo {
namespace {

/// The canonical text of what the sysop typed; a CLI error for anything but ADDR[/PREFIX].
std::string CheckedPrefix(const std::string& text) {
  const std::optional<AddressPrefix> prefix = ParseAddressPrefix(text);
  if (!prefix) throw CLI::RuntimeError("not an IPv4 or IPv6 ADDR[/PREFIX]: " + Printable(text), 1);
  return prefix->Text();
}

// Add and remove parse into one shared object; ban accepts a single sub-command per run, so their
// prefixes cannot mix. Remove has no --reason and leaves that field empty.
struct BanArgs {
  std::string prefix;
  std::string reason;
};

}  // namespace

void AddBanCommand(CLI::App& app, AppOptions& options) {
  CLI::App* ban = app.add_subcommand("ban", "addresses the board refuses: add, list, remove");
  ban->require_subcommand(1);
  // The callbacks run later, inside app.parse in main, when this function has returned. So add and
  // remove each hold a share of args, and options must be an object that outlives the parse, as
  // main's is.
  auto args = std::make_shared<BanArgs>();

  CLI::App* add = ban->add_subcommand("add", "refuse every connection from ADDR[/PREFIX]");
  add->add_option("prefix", args->prefix, "an IPv4 or IPv6 address, or a network")->required();
  add->add_option("--reason", args->reason, "why, for the list and the log");
  add->callback(Reporting([&options, args] {
    // Remove sends its argument through CheckedPrefix too, so a ban is stored and looked up in the
    // same canonical form, however the address was typed.
    const std::string prefix = CheckedPrefix(args->prefix);
    UserBase users(CheckedSystemDirectory(options), false);
    const bool added = users.AddBan({prefix, args->reason, TodayDate()});
    std::cout << (added ? "banned " : "already banned, reason updated: ") << prefix << "\n";
  }));

  CLI::App* list = ban->add_subcommand("list", "every banned network, one line each");
  list->callback(Reporting([&options] {
    UserBase users(ReadableSystemDirectory(options), kReadOnlyUse);
    // The reason is free text, so it is printed through Printable; an entry without one ends after
    // its date, with no trailing blanks.
    for (const BanEntry& entry : users.Bans())
      std::cout << entry.prefix << "  " << entry.added
                << (entry.reason.empty() ? "" : "  " + Printable(entry.reason)) << "\n";
  }));

  CLI::App* remove = ban->add_subcommand("remove", "lift the ban on ADDR[/PREFIX]");
  remove->add_option("prefix", args->prefix, "the address or network as banned")->required();
  remove->callback(Reporting([&options, args] {
    const std::string prefix = CheckedPrefix(args->prefix);
    UserBase users(CheckedSystemDirectory(options), false);
    // A prefix that has no ban ends in an error with status 1, so a script can tell it from a
    // lifted ban.
    if (!users.RemoveBan(prefix)) throw CLI::RuntimeError("not banned: " + prefix, 1);
    std::cout << "lifted the ban on " << prefix << "\n";
  }));
}

}  // namespace grimbo
