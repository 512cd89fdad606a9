// TelnetFilter: streams of bytes in, the caller's bytes and events out.
#include "line/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grimbo {
namespace {

using namespace std::string_literals;

// What one filter handed to its callbacks. Bytes are appended, so the strings come out the same
// however the input was cut, while each negotiation or subnegotiation adds one entry.
struct Seen {
  std::string data;
  std::string sent;
  std::vector<std::pair<int, int>> negotiations;
  std::vector<std::pair<int, std::string>> subnegotiations;
};

// The lambdas keep a reference to seen, so it must outlive the filter: the tests declare Seen
// first. A subnegotiation's bytes are copied into a string, as the view need not stay valid after
// the callback.
TelnetCallbacks Recording(Seen& seen) {
  return {
      .data = [&](std::string_view b) { seen.data.append(b); },
      .send = [&](std::string_view b) { seen.sent.append(b); },
      .negotiation = [&](std::uint8_t c, std::uint8_t o) { seen.negotiations.emplace_back(c, o); },
      .subnegotiation =
          [&](std::uint8_t o, std::string_view b) {
            seen.subnegotiations.emplace_back(o, std::string(b));
          },
      .error = {}};
}

struct Case {
  const char* what;
  std::string in;
  std::string data;
  std::vector<std::pair<int, int>> negotiations;
};

TEST(TelnetFilterTest, TakesTheProtocolOutOfTheCallersBytesInEveryCut) {
  // clang-format off
  const Case cases[] = {
      {"plain keys", "abc\x1b[A", "abc\x1b[A", {}},
      {"IAC IAC is one 0xFF", "a\xff\xff" "b", "a\xff" "b", {}},
      {"negotiations go", "\xff\xfb\x01x\xff\xfd\x03y\xff\xfc\x1f\xff\xfe\x18", "xy",
       {{kTelnetWill, 1}, {kTelnetDo, 3}, {kTelnetWont, 31}, {kTelnetDont, 24}}},
      {"commands go", "a\xff\xf1" "b\xff\xf9" "c\xff\xf4", "abc", {}},
      {"a subnegotiation goes", "n\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0" "o"s, "no", {}},
      {"CR NUL is one Enter", "ok\r\0next"s, "ok\rnext", {}},
      {"CR LF is one Enter", "ok\r\nnext", "ok\rnext", {}},
      {"a CR alone is one Enter", "\r\ra", "\r\ra", {}},
      {"CR across a command", "a\r\xff\xf1\nb", "a\rb", {}},
      {"LF alone and NUL alone stay", "\n\0x"s, "\n\0x"s, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // With pieces of 1 every IAC sequence and every CR pair is split between Receive calls; the
    // last round passes the input whole. A fresh filter each time keeps one cut's state out of the
    // next.
    for (std::size_t piece = 1; piece <= c.in.size(); ++piece) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      Seen seen;
      TelnetFilter filter(Recording(seen));
      for (std::size_t at = 0; at < c.in.size(); at += piece)
        filter.Receive(std::string_view(c.in).substr(at, piece));
      EXPECT_EQ(seen.data, c.data);
      EXPECT_EQ(seen.negotiations, c.negotiations);
      EXPECT_EQ(seen.sent, "") << "passthrough answers nothing";
    }
  }
}

TEST(TelnetFilterTest, HandsOverASubnegotiationWhole) {
  Seen seen;
  TelnetFilter filter(Recording(seen));
  // Inside the subnegotiation 0xFF 0xFF stands for one 0xFF byte, and only the 0xFF 0xF0 after it
  // ends the block. The s suffix keeps the NUL, which would otherwise end the literal.
  filter.Receive(
      "\xff\xfa\x18\x00"
      "ANSI\xff\xff\xff\xf0"s);
  ASSERT_EQ(seen.subnegotiations.size(), 1u);
  EXPECT_EQ(seen.subnegotiations[0].first, 24);
  EXPECT_EQ(seen.subnegotiations[0].second, "\0ANSI\xff"s);
}

TEST(TelnetFilterTest, DoublesEveryFF_OnTheWayOut) {
  Seen seen;
  TelnetFilter filter(Recording(seen));
  // Three of the seven bytes are 0xFF, so ten go out; 0xFE and the CR LF pass unchanged.
  filter.Send(
      "\xff\xfe\xff\xff"
      "a\r\n");
  EXPECT_EQ(seen.sent,
            "\xff\xff\xfe\xff\xff\xff\xff"
            "a\r\n");
}

TEST(TelnetFilterTest, NegotiatesItsTableAndRefusesTheRest) {
  Seen seen;
  // us lists what this side may do, him what the other side may do. DO 1 is thus answered with
  // WILL 1 and WILL 31 with DO 31, but option 24 is not in the table and gets DONT 24.
  TelnetFilter filter(Recording(seen), {{.option = 1, .us = true, .him = false},
                                        {.option = 31, .us = false, .him = true}});
  filter.Receive("\xff\xfd\x01\xff\xfb\x1f\xff\xfb\x18");  // DO ECHO, WILL NAWS, WILL TTYPE
  EXPECT_EQ(seen.sent, "\xff\xfb\x01\xff\xfd\x1f\xff\xfe\x18");
  seen.sent.clear();
  filter.Negotiate(kTelnetWill, 1);  // already agreed: RFC 1143 sends nothing again
  EXPECT_EQ(seen.sent, "");
}

}  // namespace
}  // namespace grimbo
