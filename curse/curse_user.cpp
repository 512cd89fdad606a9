// CurseUser, the "Curse a user" entry of the main menu: it asks for a name or
// alias, walks the user records once with the host's fuzzy match, offers each
// match for confirmation, refuses the users of GRIMBO.WHT and hands the
// confirmed victim to PlaceCurse. It owns the frame of the whole operation:
// the activity, the text area, the search's log lines, the closing prompt and
// the removal of the pin mark from the doll.
#include "curse/curse_user.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "common/colour_text.h"
#include "common/data_paths.h"
#include "common/module_log.h"
#include "common/name_list.h"
#include "common/screen_texts.h"
#include "curse/blank_run.h"
#include "curse/grimbo_prompt.h"
#include "curse/intro_frame.h"
#include "curse/place_curse.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

constexpr char kSpinner[] = "|/-\\";

constexpr auto kTitle = "@X09▌@X1E               Curse a user               @X09▐"_cp437;
constexpr auto kAskName =
    "@X0FE@X07nter @X0Fn@X07ame @X0Fo@X07r @X0Fa@X07lias @X0Fo@X07f @X0Ft@X07he @X0Fu@X07ser @X0Ft@X07o @X0Fc@X07urse @X0F:"_cp437;
constexpr auto kEmptyLineHint =
    "@X07(@X0Fe@X07mpty @X0Fl@X07ine @X0Ft@X07o @X0Fa@X07bort)@X0E"_cp437;
constexpr auto kSearching = "@X0FS@X07earching..."_cp437;
constexpr auto kFound = "F@X07ound @X0B"_cp437;
constexpr auto kAliasWord = "@X0Fa@X07lias @X0B"_cp437;
constexpr auto kAskCurse = "@X0FC@X07urse @X0Ft@X07his @X0Fp@X07erson @X0F? "_cp437;
constexpr auto kCannotCurse =
    "@X0FY@X07ou @X0Fc@X07an't @X0Fc@X07urse @X0Ft@X07hat @X0Fp@X07erson"_cp437;
constexpr auto kProtectedByMagic =
    "@X0FH@X07e @X0Fo@X07r @X0Fs@X07he @X0Fi@X07s @X0Fp@X07rotected @X0Fb@X07y @X0Fm@X07agic"_cp437;
constexpr auto kNotFound = "@X0FU@X07ser @X0Fn@X07ot @X0Ff@X07ound"_cp437;

void DrawCurseScreen(HostServices& host) {
  host.GotoXY(31, 7);
  ColourText(host, kTitle);
  host.GotoXY(31, 9);
  ColourText(host, kAskName);
  host.GotoXY(40, 10);
  ColourText(host, kEmptyLineHint);
}

void ShowSearching(HostServices& host) {
  host.GotoXY(31, 14);
  ColourText(host, kSearching);
}

/// Rows 14 and 15 show the match, row 16 asks; true for yes.
bool OfferMatch(GrimboRun& run, const UserRecord& user) {
  HostServices& host = run.host;
  BlankLine(host, 31, 14, true);
  host.GotoXY(31, 14);
  ColourText(host, kFound);  // its "F" keeps the spinner's 0x0E
  if (!run.config.alias_mode) {
    host.PutGlyphs(user.name);
    ColourText(host, "@X07,");
    host.GotoXY(31, 15);
    ColourText(host, kAliasWord);
  }
  host.PutGlyphs(user.alias);
  host.GotoXY(31, 16);
  ColourText(host, kAskCurse);
  return host.AskYesNo(true);
}

void WipeDeclinedMatch(HostServices& host) {
  BlankLine(host, 31, 14, true);
  BlankLine(host, 31, 15);
  BlankLine(host, 31, 16);
  ShowSearching(host);
}

void RefuseProtected(HostServices& host, KeyReader& keys, const UserRecord& user) {
  BlankLine(host, 31, 14, true);
  BlankLine(host, 31, 15);
  BlankLine(host, 31, 16);
  BlankLine(host, 31, 17);
  host.GotoXY(31, 14);
  ColourText(host, kCannotCurse);
  host.GotoXY(31, 15);
  ColourText(host, kProtectedByMagic);
  // The log names the user by name in alias mode too.
  LogGrimbo(host, "User tried to curse " + user.name + " (protected user)");
  host.GotoXY(33, 19);
  GrimboPrompt(host, keys);
  BlankLine(host, 31, 19, true);
  BlankLine(host, 31, 14);
  BlankLine(host, 31, 15);
  ShowSearching(host);
}

bool Matches(HostServices& host, const UserRecord& user, const std::string& typed) {
  const int rate = host.Data().fuzzy_rate;
  return host.FuzzyMatch(user.name, typed, rate) != -1 ||
         host.FuzzyMatch(user.alias, typed, rate) != -1;
}

/// One pass over the user records in record order, up to the first victim
/// confirmed; then PlaceCurse, or the not-found message.
void SearchAndCurse(GrimboRun& run, const std::string& typed, const NameList& protected_list) {
  HostServices& host = run.host;
  const std::unique_ptr<UserRecord> victim(new (std::nothrow) UserRecord);
  if (!victim) {
    LogGrimbo(host, "No memory for the search for " + typed + ", search ended");
    return;
  }
  ShowSearching(host);
  bool confirmed = false;
  // 32 bits: a board may hold more users than a 16-bit count reaches.
  for (std::int32_t n = 0; n < host.Data().user_count && !confirmed; ++n) {
    *victim = UserRecord{};
    const bool read = host.ReadUserRecord(*victim, n);
    host.GotoXY(44, 14);
    host.SetColour(0x0E);
    host.PutChar(kSpinner[n % 4]);
    // A record that cannot be read is skipped, never matched on old contents.
    if (!read || !Matches(host, *victim, typed)) continue;
    if (!OfferMatch(run, *victim)) {
      WipeDeclinedMatch(host);
      continue;
    }
    // Protected by either key: the one compared in alias mode (the alias,
    // so a blank line guards every user without one) and the one a curse
    // record would store (the name when the alias is empty), so no alias
    // can be chosen to slip past a protected name.
    const std::string& compared = run.config.alias_mode ? victim->alias : victim->name;
    const std::string& stored =
        run.config.alias_mode && !victim->alias.empty() ? victim->alias : victim->name;
    if (FindName(protected_list, compared) >= 0 || FindName(protected_list, stored) >= 0) {
      RefuseProtected(host, run.keys, *victim);
      continue;
    }
    confirmed = true;
  }
  if (confirmed) {
    PlaceCurse(run, *victim);
    return;
  }
  host.GotoXY(31, 14);
  ColourText(host, kNotFound);
  LogGrimbo(host, "User " + typed + " not found");
}

}  // namespace

void CurseUser(GrimboRun& run) {
  HostServices& host = run.host;
  run.activity.SetNodeSlot("Grimbo : Cursing a user");
  run.activity.WriteUserDoes("Grimbo : Cursing user");
  // Read at every start, so a change to GRIMBO.WHT counts from the next curse.
  bool cut = false;
  const NameList protected_list = ReadNameList(DataPath(host, kProtectedFile), &cut);
  if (cut && !run.protected_cut_logged) {
    LogGrimbo(host, "GRIMBO.WHT holds more than 50 entries -> the rest protect nobody");
    run.protected_cut_logged = true;
  }
  ClearTextArea(host);
  DrawCurseScreen(host);
  host.GotoXY(38, 12);
  const std::string typed = host.InputLine(26, 0);
  if (typed.empty())
    LogGrimbo(host, "User aborted curse");
  else
    SearchAndCurse(run, typed, protected_list);

  host.GotoXY(33, 20);
  GrimboPrompt(host, run.keys);
  for (int part = 0; part < kPartCount; ++part) DrawPinMark(host, part, false);
}

}  // namespace grimbo
