// grimbo limits set|list: the security-limits table, KB and minutes a day for
// each security level.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include "app/commands.h"
#include "app/sysop_support.h"
#include "board/user_base.h"

namespace grimbo {
namespace {

// The host keeps each figure of the table as a signed 16-bit value.
constexpr int kMaxValue = std::numeric_limits<std::int16_t>::max();

// Plain ints, wider than the table's figures, so the range checks see the number as typed. 40000
// is refused by the check; narrowed first, it would have become -25536.
struct LimitArgs {
  int level = 0;
  int kb_per_day = 0;
  int minutes_per_day = 0;
};

void AddLimitsSet(CLI::App& limits, AppOptions& options) {
  auto args = std::make_shared<LimitArgs>();
  CLI::App* cmd = limits.add_subcommand("set", "set the KB and minutes a day of a security level");
  cmd->add_option("LEVEL", args->level, "security level")
      ->required()
      ->check(CLI::Range(0, kMaxValue));
  // Both figures are required, so the zero defaults of LimitArgs never reach the table as a limit
  // nobody typed.
  cmd->add_option("--kb-per-day", args->kb_per_day, "KB a day")
      ->required()
      ->check(CLI::Range(0, kMaxValue));
  cmd->add_option("--minutes-per-day", args->minutes_per_day, "minutes a day")
      ->required()
      ->check(CLI::Range(0, kMaxValue));
  cmd->callback(Reporting([&options, args] {
    UserBase users(CheckedSystemDirectory(options), false);
    // The order is level, KB, minutes: three values of one type, so a swap would compile
    // unnoticed. The casts lose nothing, because each option was checked to lie in 0 to 32767
    // before the callback runs.
    users.SetLimit({static_cast<std::int16_t>(args->level),
                    static_cast<std::int16_t>(args->kb_per_day),
                    static_cast<std::int16_t>(args->minutes_per_day)});
  }));
}

void AddLimitsList(CLI::App& limits, AppOptions& options) {
  CLI::App* cmd = limits.add_subcommand("list", "the security-limits table, by level");
  cmd->callback(Reporting([&options] {
    UserBase users(ReadableSystemDirectory(options), kReadOnlyUse);
    // The widths 5, 10 and 15 are repeated in the row format below and must change together, or
    // the columns drift apart. An empty table still prints this heading.
    std::printf("%5s  %10s  %15s\n", "level", "kb_per_day", "minutes_per_day");
    for (const SecurityLimit& limit : users.Limits())
      std::printf("%5d  %10d  %15d\n", limit.security_level, limit.kb_per_day,
                  limit.minutes_per_day);
  }));
}

}  // namespace

void AddLimitsCommand(CLI::App& app, AppOptions& options) {
  CLI::App* limits = app.add_subcommand("limits", "the security-limits table: set, list");
  limits->require_subcommand(1);
  AddLimitsSet(*limits, options);
  AddLimitsList(*limits, options);
}

}  // namespace grimbo
