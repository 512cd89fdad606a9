// ColourText and its companions.
#include "common/colour_text.h"

#include "common/screen_texts.h"

namespace grimbo {
namespace {

// 8-bit digit value: '0'-'9' by their value, anything else as ch - 55, so
// 'A'-'F' give 10-15 and other bytes give what the arithmetic gives.
std::uint8_t DigitValue(char ch) {
  const auto c = static_cast<std::uint8_t>(ch);
  return static_cast<std::uint8_t>(c >= '0' && c <= '9' ? c - 48 : c - 55);
}

}  // namespace

void ColourText(HostServices& host, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '@') {
      host.PutChar(text[i]);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return;  // a lone '@' at the end writes nothing
    if (text[i + 1] != 'X') {
      host.PutChar(text[i + 1]);
      i += 2;
      continue;
    }
    if (i + 3 >= text.size()) return;  // a cut colour code selects nothing
    host.SetColour(
        static_cast<std::uint8_t>(DigitValue(text[i + 2]) * 16 + DigitValue(text[i + 3])));
    i += 4;
  }
}

void ColourLine(HostServices& host, std::string_view text) {
  ColourText(host, text);
  host.Printf("\n");
}

void StripLineEnd(char* text) {
  for (char* p = text; *p != '\0'; ++p)
    if (*p == '\r' || *p == '\n') *p = '\0';
}

void ContinuePrompt(HostServices& host) {
  ColourText(host, kContinuePromptText);
  host.Printf("\t");
  while (host.PollKey() != 0) {
  }
}

}  // namespace grimbo
