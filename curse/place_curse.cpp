// PlaceCurse: the caller picks a body part while a pin moves over the doll,
// sees its price and damage or a refusal, and confirms with Enter or aborts
// with Escape. Then the spell, the CurseRecord appended to GRIMBO.CRS and
// GRIMBO.STF, and the payment.
//
// A curse is placed all or nothing (PlaceRecord): pending, in the history
// and paid, or none of the three. When a file or USERS.DB refuses, nothing
// is charged and the caller is told that the curse failed. In shared play
// the placement takes the busy flag for itself, waiting a few seconds for
// another node's step; a flag held longer places nothing and charges
// nothing, and says so.
#include "curse/place_curse.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/busy_flag.h"
#include "common/colour_text.h"
#include "common/curse_record.h"
#include "common/data_paths.h"
#include "common/module_log.h"
#include "common/place_record.h"
#include "common/screen_texts.h"
#include "common/step_flag.h"
#include "common/step_journal.h"
#include "curse/blank_run.h"
#include "curse/intro_frame.h"
#include "curse/key_reader.h"
#include "curse/spell.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

/// A part's name padded to the five columns of the longest.
std::string PartLabel(int part) {
  std::string label(kPartNames[static_cast<std::size_t>(part)]);
  label.resize(5, ' ');
  return label;
}

constexpr auto kAskPin =
    "@X0FW@X07here @X0Fd@X07o @X0Fy@X07ou @X0Fw@X07ant @X0Ft@X07he @X0Fp@X07in @X0F? @X03(@X0BESC @X03to abort)@X07"_cp437;
constexpr auto kCostWord = "@X0BC@X03ost @X0B: @X0E"_cp437;
constexpr auto kDamageWord = "@X0BD@X03amage @X0B: @X0E"_cp437;
constexpr auto kMinAnd = "@X07 min, and @X0E"_cp437;
constexpr auto kKb = "@X07 KB"_cp437;
constexpr auto kTooExpensive =
    "@X0BT@X03his @X0Bc@X03urse @X0Bi@X03s @X0Bt@X03oo @X0Be@X03xpensive @X0Bf@X03or @X0By@X03ou"_cp437;
constexpr auto kAborted = "@X04─@X0C─ @X0FC@X07urse @X0Fa@X07borted @X0C─@X04─"_cp437;
constexpr auto kCursed =
    "@X02─@X0A─ @X0FV@X07ictim @X0Fh@X07as @X0Fb@X07een @X0Fc@X07ursed @X0A─@X02─"_cp437;
constexpr auto kFailed = "@X04─@X0C─ @X0FT@X07he @X0Fc@X07urse @X0Ff@X07ailed @X0C─@X04─"_cp437;
constexpr auto kBusyNotPlaced =
    "@X04─@X0C─ @X0FB@X07usy: @X0Fc@X07urse @X0Fn@X07ot @X0Fp@X07laced, @X0Fn@X07ot @X0Fc@X07harged @X0C─@X04─"_cp437;
constexpr auto kTooExpensiveNow =
    "@X04─@X0C─ @X0FT@X07oo @X0Fe@X07xpensive @X0Fn@X07ow: @X0Fn@X07othing @X0Fc@X07harged @X0C─@X04─"_cp437;

const PinPrice& Price(const GrimboRun& run, int part) {
  return run.config.pins[static_cast<std::size_t>(part)];
}

/// Asked anew at every redraw and at Enter: more than five minutes must stay
/// after paying, and the KB allowance may be spent down to exactly zero.
bool Affordable(GrimboRun& run, int part) {
  const PinPrice& price = Price(run, part);
  return run.host.TimeLeft() - 5 > price.cost_time && price.cost_kb <= run.kb_left_today;
}

/// 32-bit counters wrap as they always have, rather than overflow.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

void DrawBar(HostServices& host, int part, std::uint8_t attr) {
  host.GotoXY(45, 11 + part);
  host.SetColour(attr);
  host.Printf("     %s    ", PartLabel(part).c_str());
}

void DrawPinList(HostServices& host) {
  ClearTextArea(host);
  host.GotoXY(32, 9);
  ColourText(host, kAskPin);
  for (int part = 0; part < kPartCount; ++part) {
    host.GotoXY(50, 11 + part);
    host.PutString(PartLabel(part));
  }
}

/// "<word> : <minutes> min, and <kb> KB" at (column, row).
void DrawAmounts(HostServices& host, int column, int row, std::string_view word, int minutes,
                 int kb) {
  host.GotoXY(column, row);
  ColourText(host, word);
  host.Printf("%d", minutes);
  ColourText(host, kMinAnd);
  host.Printf("%d", kb);
  ColourText(host, kKb);
}

void DrawSelection(GrimboRun& run, int part) {
  HostServices& host = run.host;
  DrawBar(host, part, 0x5E);
  DrawPinMark(host, part, true);
  BlankLine(host, 31, 18, true);
  BlankLine(host, 31, 19);
  if (!Affordable(run, part)) {
    host.GotoXY(36, 18);
    ColourText(host, kTooExpensive);
    return;
  }
  // The colons of the two lines stand one above the other in column 45.
  const PinPrice& price = Price(run, part);
  DrawAmounts(host, 40, 18, kCostWord, price.cost_time, price.cost_kb);
  DrawAmounts(host, 38, 19, kDamageWord, price.damage_time, price.damage_kb);
}

void Unmark(HostServices& host, int part) {
  DrawBar(host, part, 0x07);
  DrawPinMark(host, part, false);
}

/// The chosen part, or none when the caller pressed Escape.
std::optional<int> ChoosePin(GrimboRun& run) {
  DrawPinList(run.host);
  int part = kHead;
  bool redraw = true;
  for (;;) {
    if (redraw) DrawSelection(run, part);
    redraw = false;
    const std::int16_t key = run.keys.GetKey();
    if (key == 'Z' || key == 'z' || key == '2' || key == KeyDown) {
      Unmark(run.host, part);
      part = part == kFoot ? kHead : part + 1;
      redraw = true;
    } else if (key == 'A' || key == 'a' || key == '8' || key == KeyUp) {
      Unmark(run.host, part);
      part = part == kHead ? kFoot : part - 1;
      redraw = true;
    } else if (key == KeyEnter) {
      if (Affordable(run, part)) return part;
    } else if (key == KeyEscape) {
      return std::nullopt;
    }
  }
}

void ShowAborted(HostServices& host, const UserRecord& victim) {
  LogGrimbo(host, "User aborted curse on " + victim.name + " ");
  BlankLine(host, 31, 18, true);
  BlankLine(host, 31, 19);
  host.GotoXY(43, 18);
  ColourText(host, kAborted);
}

CurseRecord RecordOf(GrimboRun& run, const UserRecord& victim, int part) {
  const UserRecord& caller = run.host.Data().user;
  if (!run.config.alias_mode) return MakeCurseRecord(victim.name, caller.name, part);
  const std::string& victim_field = victim.alias.empty() ? victim.name : victim.alias;
  const std::string& curser_field = caller.alias.empty() ? caller.name : caller.alias;
  return MakeCurseRecord(victim_field, curser_field, part);
}

/// The payment, stored by the host with the placement's mark; when it is not
/// stored the counters go back as they were.
StoreResult Pay(GrimboRun& run, int part, const StoreMark& mark) {
  HostServices& host = run.host;
  const PinPrice& price = Price(run, part);
  UserRecord& caller = host.Data().user;
  const std::int32_t kb_before = caller.kb_downloaded_today;
  caller.kb_downloaded_today = WrapAdd(kb_before, price.cost_kb);
  host.AdjustTime(-price.cost_time);
  if (const StoreResult paid = CommitWithMark(host, mark); paid != StoreResult::kStored) {
    caller.kb_downloaded_today = kb_before;
    host.AdjustTime(price.cost_time);
    return paid;
  }
  run.kb_left_today = WrapAdd(run.kb_left_today, -static_cast<std::int32_t>(price.cost_kb));
  return StoreResult::kStored;
}

/// The curse stored and paid by the holder of the busy flag.
bool Store(GrimboRun& run, const CurseRecord& record, int part) {
  return PlaceRecord(
             run.host, record, [&](const StoreMark& mark) { return Pay(run, part, mark); },
             std::string(kGrimboLogPrefix)) == Placement::kPlaced;
}

/// What another node of the same caller paid from today's allowance since
/// this run began counts against this curse's price.
void TakeStoredKb(GrimboRun& run) {
  run.kb_left_today = WrapAdd(run.kb_left_today, -run.host.SyncKbToday());
}

enum class Outcome { kPlaced, kFailed, kBusy, kTooExpensive };

/// Shared play: the placement is a step of its own under the busy flag, and
/// the price is asked again inside it against the stored allowance.
Outcome PlaceInStep(GrimboRun& run, const CurseRecord& record, int part) {
  BusyFlag step(DataPath(run.host, kBusyFile));
  switch (TakeForStep(run.host, step, kGrimboLogPrefix)) {
    case BusyResult::kTaken:
    case BusyResult::kTakenOver: break;
    case BusyResult::kBusy: return Outcome::kBusy;
    case BusyResult::kNotAFlag:
      LogGrimbo(run.host, NotAFlag(step) + " -> curse not placed, nothing charged");
      return Outcome::kFailed;
    case BusyResult::kNotCreated:
      LogGrimbo(run.host,
                "Cannot take the busy flag GRIMBO.BSY -> curse not placed, nothing charged");
      return Outcome::kFailed;
  }
  TakeStoredKb(run);
  if (!Affordable(run, part)) return Outcome::kTooExpensive;
  return Store(run, record, part) ? Outcome::kPlaced : Outcome::kFailed;
}

/// A curse that was not placed and not charged: the line at row 16.
void ShowNotPlaced(HostServices& host, int column, std::string_view text) {
  host.GotoXY(column, 16);
  ColourText(host, text);
}

}  // namespace

void PlaceCurse(GrimboRun& run, const UserRecord& victim) {
  HostServices& host = run.host;
  const std::optional<int> chosen = ChoosePin(run);
  if (!chosen) {
    ShowAborted(host, victim);
    return;
  }
  const int part = *chosen;
  PronounceSpell(host, victim, run.config.alias_mode);

  const CurseRecord record = RecordOf(run, victim, part);
  host.GotoXY(39, 16);
  Outcome outcome = Outcome::kFailed;
  if (run.shared)
    outcome = PlaceInStep(run, record, part);
  else if (run.can_store)
    outcome = Store(run, record, part) ? Outcome::kPlaced : Outcome::kFailed;
  else
    LogGrimbo(host, "Cannot place the curse on " + victim.name +
                        ": GRIMBO.BSY is not held -> nothing charged");
  switch (outcome) {
    case Outcome::kPlaced: break;
    case Outcome::kFailed: return ShowNotPlaced(host, 42, kFailed);
    case Outcome::kBusy:
      LogGrimbo(host, "GRIMBO.BSY is held by another node past " +
                          std::to_string(kStepWaitMs / 1000) + " s -> curse on " + victim.name +
                          " not placed, nothing charged");
      return ShowNotPlaced(host, 32, kBusyNotPlaced);
    case Outcome::kTooExpensive:
      LogGrimbo(host, "Curse on " + victim.name +
                          " is too expensive by the stored limits -> not placed, nothing charged");
      return ShowNotPlaced(host, 33, kTooExpensiveNow);
  }
  host.GotoXY(39, 16);
  ColourText(host, kCursed);
  LogGrimbo(host, "User " + victim.name + " has been cursed in the " + PartLabel(part));
}

}  // namespace grimbo
