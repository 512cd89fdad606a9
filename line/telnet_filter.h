// TelnetFilter: one connection's telnet stream (RFC 854), through libtelnet,
// as callbacks; the code above it never sees an IAC.
//
// Bytes from the peer go in through Receive; the caller's own bytes come out
// of the data callback, every command, option negotiation and
// subnegotiation taken out (IAC IAC is one 0xFF of data). Bytes for the peer
// go in through Send and come out of the send callback with every 0xFF
// doubled. An Enter comes out as one CR whether the peer sent CR NUL, CR LF
// or a CR alone (RFC 854's two end-of-line forms and what raw clients send).
//
// Passthrough (the default) answers nothing: a door on a board's connection
// leaves the modes the board negotiated as they are, and a late reply of the
// peer to the board's own requests is taken out without an answer. With a
// table of options the filter negotiates as a server would (RFC 1143, in
// libtelnet). The only buffer is libtelnet's for a subnegotiation, bounded by
// libtelnet; a longer one is dropped whole, up to its IAC SE.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace grimbo {

/// The telnet command bytes the callbacks name.
inline constexpr std::uint8_t kTelnetIac = 255;
inline constexpr std::uint8_t kTelnetDont = 254;
inline constexpr std::uint8_t kTelnetDo = 253;
inline constexpr std::uint8_t kTelnetWont = 252;
inline constexpr std::uint8_t kTelnetWill = 251;

struct TelnetCallbacks {
  /// The caller's bytes, in order.
  std::function<void(std::string_view)> data;
  /// Bytes to write to the peer, already escaped.
  std::function<void(std::string_view)> send;
  /// WILL, WONT, DO or DONT received, with its option.
  std::function<void(std::uint8_t command, std::uint8_t option)> negotiation;
  /// A whole subnegotiation received: its option and the bytes between.
  std::function<void(std::uint8_t option, std::string_view bytes)> subnegotiation;
  /// A stream that cannot go on (a broken compressed stream, no memory).
  std::function<void(std::string_view what)> error;
};

/// An option the filter agrees to when it negotiates: us = we WILL it,
/// him = we want the peer to (DO).
struct TelnetOption {
  std::uint8_t option = 0;
  bool us = false;
  bool him = false;
};

class TelnetFilter {
 public:
  /// Passthrough: answers no negotiation.
  explicit TelnetFilter(TelnetCallbacks callbacks);
  /// Negotiates the options of the table, refuses every other.
  TelnetFilter(TelnetCallbacks callbacks, std::vector<TelnetOption> options);
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  /// Takes bytes as they came from the peer.
  void Receive(std::string_view bytes);
  /// Sends the caller's bytes, 0xFF doubled.
  void Send(std::string_view bytes);
  /// Sends WILL, WONT, DO or DONT for option (once, as RFC 1143 wants,
  /// when negotiating).
  void Negotiate(std::uint8_t command, std::uint8_t option);
  /// Sends IAC SB option bytes IAC SE.
  void Subnegotiate(std::uint8_t option, std::string_view bytes);

 private:
  struct Parser;
  void Deliver(std::string_view bytes);

  TelnetCallbacks callbacks_;
  std::unique_ptr<Parser> parser_;
  bool after_cr_ = false;      ///< the last data byte was a CR: NUL or LF behind it goes
  bool skipping_sub_ = false;  ///< inside a subnegotiation too long to keep
};

}  // namespace grimbo
