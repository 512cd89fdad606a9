// The local key decoder as a table of bytes in and keys out.
#include "node/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grimbo {
namespace {

// Feeds bytes to a fresh KeyDecoder one at a time and compares the keys that come out with a
// table. A known escape sequence becomes one console key, marked true, while a sequence the
// decoder does not know comes back as its separate characters, marked false, so no typed byte is
// lost. The small builders below write the expected lists, and Flush stands for the moment the
// terminal has nothing more to send.
DecodedKey Console(int scan) { return {scan, true}; }

std::vector<DecodedKey> Chars(const std::string& bytes) {
  std::vector<DecodedKey> keys;
  // The cast keeps high bytes positive: where char is signed, 0xE1 would otherwise become -31
  // instead of 225.
  for (char c : bytes) keys.push_back({static_cast<std::uint8_t>(c), false});
  return keys;
}

std::vector<DecodedKey> Join(std::vector<DecodedKey> a, const std::vector<DecodedKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  std::string bytes;
  bool flush;  ///< the terminal sends nothing more: held bytes come out
  std::vector<DecodedKey> keys;
};

// The last case shows the bound on held bytes: of 14 digits, ESC, [ and the first ten come out as
// characters, and the other four and the A follow as plain text.
TEST(KeyDecoder, TurnsTheTerminalsKeysIntoConsoleKeys) {
  // clang-format off
  const Case cases[] = {
      {"cursor up", "\x1b[A", false, {Console(kScanUp)}},
      {"cursor down", "\x1b[B", false, {Console(kScanDown)}},
      {"cursor right", "\x1b[C", false, {Console(kScanRight)}},
      {"cursor left", "\x1b[D", false, {Console(kScanLeft)}},
      {"application cursor up", "\x1bOA", false, {Console(kScanUp)}},
      {"application left", "\x1bOD", false, {Console(kScanLeft)}},
      {"xterm Home", "\x1b[H", false, {Console(kScanHome)}},
      {"xterm End", "\x1b[F", false, {Console(kScanEnd)}},
      {"application Home", "\x1bOH", false, {Console(kScanHome)}},
      {"application End", "\x1bOF", false, {Console(kScanEnd)}},
      {"VT220 Home", "\x1b[1~", false, {Console(kScanHome)}},
      {"rxvt Home", "\x1b[7~", false, {Console(kScanHome)}},
      {"Insert", "\x1b[2~", false, {Console(kScanInsert)}},
      {"Delete", "\x1b[3~", false, {Console(kScanDelete)}},
      {"VT220 End", "\x1b[4~", false, {Console(kScanEnd)}},
      {"rxvt End", "\x1b[8~", false, {Console(kScanEnd)}},
      {"ctrl up", "\x1b[1;5A", false, {Console(kScanUp)}},
      {"shift Delete", "\x1b[3;2~", false, {Console(kScanDelete)}},
      {"keys in a row", "a\x1b[Ab\x1b[3~", false,
       {{'a', false}, Console(kScanUp), {'b', false}, Console(kScanDelete)}},
      {"plain text", "Hi!\r", false, Chars("Hi!\r")},
      {"high bytes", "\xE1\x80", false, Chars("\xE1\x80")},
      {"ESC alone waits", "\x1b", false, {}},
      {"ESC alone, then nothing", "\x1b", true, Chars("\x1b")},
      {"ESC then a letter", "\x1bx", false, Chars("\x1bx")},
      {"ESC ESC [ A", "\x1b\x1b[A", false, Join(Chars("\x1b"), {Console(kScanUp)})},
      {"cut-off CSI", "\x1b[", true, Chars("\x1b[")},
      {"cut-off parameters", "\x1b[3", true, Chars("\x1b[3")},
      {"unknown final", "\x1b[Z", false, Chars("\x1b[Z")},
      {"page up is not ours", "\x1b[5~", false, Chars("\x1b[5~")},
      {"lower case is no key", "\x1b[a", false, Chars("\x1b[a")},
      {"control in a sequence", "\x1b[\r", false, Chars("\x1b[\r")},
      {"SS3 with a digit", "\x1bO5", false, Chars("\x1bO5")},
      {"endless parameters", "\x1b[11111111111111A", false,
       Join(Chars("\x1b[1111111111"), Chars("1111A"))},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new decoder for each case, so bytes held back by one case cannot join the next one's.
    KeyDecoder decoder;
    std::vector<DecodedKey> keys;
    for (char b : c.bytes) decoder.Feed(static_cast<std::uint8_t>(b), keys);
    if (c.flush) decoder.Flush(keys);
    EXPECT_EQ(keys, c.keys);
    // Bytes are still held just when some went in, no key came out and nothing was flushed; in
    // this table that is the lone ESC that waits.
    EXPECT_EQ(decoder.Holding(), !c.flush && c.keys.empty() && !c.bytes.empty());
  }
}

}  // namespace
}  // namespace grimbo
