// SysopText: what a sysop's terminal could obey is escaped, what it shows as
// letters is kept, in UTF-8 and in single-byte text alike.
#include "host/sysop_text.h"

#include <gtest/gtest.h>

namespace grimbo {
namespace {

// Runs SysopText over a table of texts and compares each result with the exact escaped form.
// Well-formed UTF-8 is judged as whole characters: U+009B and U+202E have all their bytes escaped,
// while U+2014 passes untouched. Bytes that form no valid character are judged one by one, with
// 0x80 to 0x9F escaped and 0xA0 upwards kept.
TEST(SysopText, ControlsOfC0AndC1AreEscapedLettersKept) {
  const struct {
    const char* why;
    // A std::string carries its own length, so the NUL row holds all three bytes instead of ending
    // at the zero.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "Granny Hex", "Granny Hex"},
      {"C0 and DEL", "A\x1b[2J\r\n\t\x7F", "A\\x1B[2J\\x0D\\x0A\\x09\\x7F"},
      {"a NUL", std::string("A\0B", 3), "A\\x00B"},
      {"C1 CSI as UTF-8 (U+009B)",
       "\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      {"U+0080 and U+009F", "\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"},
      {"U+00A0 and later letters stay", "\xc2\xa0\xc3\xa9\xe2\x96\x88\xf0\x9f\x98\x80",
       "\xc2\xa0\xc3\xa9\xe2\x96\x88\xf0\x9f\x98\x80"},
      {"raw C1 bytes of a single-byte text",
       "\x9b"
       "2J\x85",
       "\\x9B2J\\x85"},
      {"CP437 letters from 0xA0 stay", "\xa0\xe1\xfe", "\xa0\xe1\xfe"},
      {"a cut UTF-8 character", "Ann\xc2", "Ann\xc2"},
      {"an overlong CSI is no letter", "\xe0\x82\x9b", "\xe0\\x82\\x9B"},
      {"an overlong C1 two-byte form", "\xc1\x9b", "\xc1\\x9B"},
      {"a lead byte before a control", "\xc3\x1b", "\xc3\\x1B"},
      {"a bidi override (U+202E) and isolate (U+2066)", "Ann\xe2\x80\xaegol\xe2\x81\xa6",
       "Ann\\xE2\\x80\\xAEgol\\xE2\\x81\\xA6"},
      {"zero width (U+200B), BOM (U+FEFF), a tag (U+E0041)",
       "\xe2\x80\x8b\xef\xbb\xbf\xf3\xa0\x81\x81",
       "\\xE2\\x80\\x8B\\xEF\\xBB\\xBF\\xF3\\xA0\\x81\\x81"},
      {"a dash (U+2014) and an arrow (U+2192) stay", "\xe2\x80\x94\xe2\x86\x92",
       "\xe2\x80\x94\xe2\x86\x92"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // E0 82 9B is not valid UTF-8, so E0 stays and the other two bytes become escapes.
    EXPECT_EQ(SysopText(c.text), c.shown);
  }
}

}  // namespace
}  // namespace grimbo
