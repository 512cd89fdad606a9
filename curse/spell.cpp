// The spell: the victim lines, the heading and the spell text, whose five
// syllables light up in turn from grey to white and back to dark grey.
#include "curse/spell.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/colour_text.h"
#include "curse/intro_frame.h"
#include "host/cp437.h"

namespace grimbo {
namespace {

struct Syllable {
  const char* text;
  int column;  ///< where it stands in the spell text on row 14
};

constexpr std::array<Syllable, 5> kSyllables = {
    {{"la", 37}, {"mers", 41}, {"den", 53}, {"boom", 59}, {"in", 68}}};
constexpr std::array<const char*, 4> kSyllableColours = {"@X07", "@X0F", "@X07", "@X08"};

constexpr auto kVictimWord = "@X0FV@X07ictim @X0F: @X0B"_cp437;
constexpr auto kAliasWord = "@X0Fa@X07lias @X0F: @X0B"_cp437;
constexpr auto kHeading = "@X03─@X0B─ @X0FP@X07ronouncing @X0Fs@X07pell @X0B─@X03─"_cp437;
constexpr auto kSpellText = "@X08Klaxpmersquk Tshodenwikboomquakxin"_cp437;

}  // namespace

void PronounceSpell(HostServices& host, const UserRecord& victim, bool alias_mode) {
  ClearTextArea(host);
  host.GotoXY(31, 9);
  ColourText(host, kVictimWord);
  if (!alias_mode) {
    host.PutGlyphs(victim.name);
    host.GotoXY(32, 10);
    ColourText(host, kAliasWord);
  }
  host.PutGlyphs(victim.alias);

  host.GotoXY(41, 12);
  ColourText(host, kHeading);
  host.Pause(400);
  host.GotoXY(36, 14);
  ColourText(host, kSpellText);
  host.Pause(400);
  for (std::size_t s = 0; s < kSyllables.size(); ++s) {
    for (std::size_t c = 0; c < kSyllableColours.size(); ++c) {
      host.GotoXY(kSyllables[s].column, 14);
      ColourText(host, std::string(kSyllableColours[c]) + kSyllables[s].text);
      const bool last = s + 1 == kSyllables.size() && c + 1 == kSyllableColours.size();
      host.Pause(last ? 400 : 200);
    }
  }
}

}  // namespace grimbo
