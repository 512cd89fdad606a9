// The curse notice: the banner, the doll with the pin, the text from column 27
// and the damage.
#include "check/apply_curse.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "common/colour_text.h"
#include "common/module_log.h"
#include "common/screen_texts.h"
#include "common/step_journal.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

void ShowNotice(CheckRun& check, const CurseRecord& record, const PinPrice& price) {
  HostServices& host = check.host;
  DrawBanner(host);
  for (std::string_view line : kDollLines) ColourLine(host, line);
  DrawPinMark(host, record.part, true);

  const bool anonymous = FindName(check.anonymous, FieldText(record.curser)) >= 0;
  host.GotoXY(27, 6);
  host.SetColour(0x07);
  host.PutString("It seems that you're not very popular...");
  host.GotoXY(27, 8);
  host.SetColour(0x0F);
  host.PutGlyphs(anonymous ? std::string_view(check.config.anon_str) : FieldText(record.curser));
  host.SetColour(0x07);
  host.Printf(" has cursed you in the ");
  host.SetColour(0x0E);
  host.Printf("%s", PartWord(record.part).c_str());
  host.SetColour(0x07);
  host.PutChar(',');
  host.GotoXY(27, 9);
  host.Printf("which means that ");
  host.SetColour(0x0B);
  host.Printf("%d", price.damage_time);
  host.SetColour(0x07);
  host.Printf(" min and ");
  host.SetColour(0x0B);
  host.Printf("%d", price.damage_kb);
  host.SetColour(0x07);
  host.Printf(" KB will be");
  host.GotoXY(27, 10);
  host.Printf("substracted from your limits today.");
}

std::int32_t AddKb(std::int32_t counter, std::int16_t damage) {
  const std::int64_t sum = std::int64_t{counter} + damage;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void AwaitEnter(HostServices& host) {
  host.GotoXY(29, 14);
  ColourText(host, kContinuePromptText);
  host.Printf("\t");
}

/// The damage taken from the caller and stored with the rewrite's mark.
StoreResult TakeDamage(CheckRun& check, const CurseRecord& record) {
  HostServices& host = check.host;
  const PinPrice& price = check.config.pins[record.part];
  // The victim keeps at least MinTime minutes; below it, the time rises to it.
  const int minutes = std::min<int>(price.damage_time, host.TimeLeft() - check.config.min_time);
  UserRecord& user = host.Data().user;
  const std::int32_t kb_before = user.kb_downloaded_today;
  host.AdjustTime(-minutes);
  user.kb_downloaded_today = AddKb(kb_before, price.damage_kb);
  // The damage and the mark that takes the record out of the pending set
  // are stored in one transaction of the host: both or neither.
  if (const StoreResult stored = CommitWithMark(host, check.rewrite.Mark());
      stored != StoreResult::kStored) {
    host.AdjustTime(minutes);
    user.kb_downloaded_today = kb_before;
    return stored;
  }
  char line[96];
  std::snprintf(line, sizeof line, "Substracting %d min and %d KB from user", minutes,
                int{price.damage_kb});
  LogCheck(host, line);
  return StoreResult::kStored;
}

}  // namespace

StoreResult ApplyCurse(CheckRun& check, const CurseRecord& record, bool wait_for_enter) {
  ShowNotice(check, record, check.config.pins[record.part]);
  if (const StoreResult stored = TakeDamage(check, record); stored != StoreResult::kStored) {
    check.host.Printf("\a\f");  // no notice of a damage that was not taken
    return stored;
  }
  if (wait_for_enter) AwaitEnter(check.host);
  return StoreResult::kStored;
}

void ShowTakenCurse(CheckRun& check, const CurseRecord& record) {
  ShowNotice(check, record, check.config.pins[record.part]);
  AwaitEnter(check.host);
}

}  // namespace grimbo
