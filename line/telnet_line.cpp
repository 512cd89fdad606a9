// Telnet options: BINARY 0 (RFC 856), ECHO 1 (RFC 857), SGA 3 (RFC 858),
// TTYPE 24 (RFC 1091), NAWS 31 (RFC 1073).
#include "line/telnet_line.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace grimbo {
namespace {

// Bytes read from the line below pass through filter_, whose callbacks hand keys to whatever
// string reading_ points at and pass encoded output to below_. A server line gets two more
// callbacks, which record the caller's terminal type and window size while Read or
// AwaitTerminalType feeds the filter. The flag last_ switches output to the path that goes out
// even after the stream broke. The stream counts as gone once either gone_ or the line below gives
// a reason.
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kEcho = 1;
constexpr std::uint8_t kSga = 3;
constexpr std::uint8_t kTtype = 24;
constexpr std::uint8_t kNaws = 31;
constexpr char kTtypeIs = 0;
constexpr char kTtypeSend = 1;

// The flags match what Negotiate sends: ECHO has only the first and is only offered with WILL,
// NAWS and TTYPE have only the second and are only asked for with DO, BINARY goes both ways.
std::vector<TelnetOption> ServerOptions() {
  return {{kBinary, true, true},
          {kEcho, true, false},
          {kSga, true, true},
          {kTtype, false, true},
          {kNaws, false, true}};
}

}  // namespace

// Callbacks reads role_ and captures this, so filter_ must stay the last member: by then the
// others are built.
TelnetLine::TelnetLine(std::unique_ptr<Terminal> below, TelnetRole role)
    : below_(std::move(below)),
      role_(role),
      filter_(Callbacks(),
              role == TelnetRole::kServer ? ServerOptions() : std::vector<TelnetOption>{}) {}

TelnetCallbacks TelnetLine::Callbacks() {
  TelnetCallbacks callbacks{
      .data =
          [this](std::string_view bytes) {
            // Keys decoded while neither Read nor AwaitTerminalType is feeding the filter have
            // nowhere to go and are dropped.
            if (reading_ != nullptr) reading_->append(bytes);
          },
      .send =
          [this](std::string_view bytes) {
            if (last_)
              below_->WriteLast(bytes);
            else if (gone_.empty())
              below_->Write(bytes);
          },
      .negotiation = {},
      .subnegotiation = {},
      .error =
          [this](std::string_view) {
            // An earlier reason, here or below, is kept, since Gone would prefer this one.
            if (gone_.empty() && below_->Gone().empty()) gone_ = "the caller's telnet stream broke";
          },
  };
  if (role_ == TelnetRole::kServer) {
    callbacks.negotiation = [this](std::uint8_t c, std::uint8_t o) { OnNegotiation(c, o); };
    callbacks.subnegotiation = [this](std::uint8_t o, std::string_view b) {
      OnSubnegotiation(o, b);
    };
  }
  return callbacks;
}

TelnetLine::~TelnetLine() {
  if (!restore_.empty()) Write(restore_);
}

std::string TelnetLine::Gone() const { return gone_.empty() ? below_->Gone() : gone_; }

std::string TelnetLine::TakeRestoreBytes() { return std::exchange(restore_, {}); }

void TelnetLine::Negotiate() {
  filter_.Negotiate(kTelnetWill, kEcho);
  filter_.Negotiate(kTelnetWill, kSga);
  filter_.Negotiate(kTelnetWill, kBinary);
  filter_.Negotiate(kTelnetDo, kBinary);
  filter_.Negotiate(kTelnetDo, kNaws);
  filter_.Negotiate(kTelnetDo, kTtype);
}

// The deadline is worked out anew on each pass, since feeding the filter may set asked_type_. With
// most 500 ms and once_agreed 2000 ms, an agreement at 300 ms moves the end to 2000 ms from the
// start, not from the agreement.
void TelnetLine::AwaitTerminalType(std::chrono::milliseconds most,
                                   std::chrono::milliseconds once_agreed) {
  const auto start = std::chrono::steady_clock::now();
  while (!type_settled_ && Gone().empty()) {
    // A client that agreed to TTYPE sends its type next; one on a loaded
    // machine may take longer than one that never answers is worth.
    const auto end = start + (asked_type_ ? std::max(most, once_agreed) : most);
    // Rounded up, so a remainder of 0.4 ms is still waited for as 1 ms.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    std::string raw;
    if (!below_->Read(raw, left)) return;
    reading_ = &held_;
    filter_.Receive(raw);
    reading_ = nullptr;
  }
}

void TelnetLine::OnNegotiation(std::uint8_t command, std::uint8_t option) {
  // asked_type_ keeps a repeated WILL from sending a second request.
  if (command == kTelnetWill && option == kTtype && !asked_type_) {
    asked_type_ = true;
    filter_.Subnegotiate(kTtype, std::string_view(&kTtypeSend, 1));
  }
}

void TelnetLine::OnSubnegotiation(std::uint8_t option, std::string_view bytes) {
  if (option == kTtype && !bytes.empty() && bytes[0] == kTtypeIs) {
    // A bare IS with no name leaves the type empty but still ends the wait.
    terminal_type_ = std::string(bytes.substr(1, 40));
    type_settled_ = true;
  } else if (option == kNaws && bytes.size() == 4) {
    // High byte first: 1 and 4 make 260. The casts keep bytes from 128 up from counting as
    // negative where char is signed.
    auto word = [&](std::size_t at) {
      return static_cast<unsigned char>(bytes[at]) * 256 +
             static_cast<unsigned char>(bytes[at + 1]);
    };
    columns_ = word(0);
    rows_ = word(2);
  }
}

bool TelnetLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  if (!gone_.empty()) return false;
  // Keys held back come first, without waiting on the line below; they are appended even when the
  // result is false.
  if (!held_.empty()) {
    bytes += std::exchange(held_, {});
    return Gone().empty();
  }
  std::string raw;
  const bool up = below_->Read(raw, wait);
  // Bytes that came along with the end of the line are still decoded.
  if (!raw.empty()) {
    reading_ = &bytes;
    filter_.Receive(raw);
    // The string belongs to the caller, so the pointer must not outlive this call.
    reading_ = nullptr;
  }
  return up && Gone().empty();
}

void TelnetLine::Write(std::string_view bytes) { filter_.Send(bytes); }

void TelnetLine::WriteLast(std::string_view bytes) {
  last_ = true;
  filter_.Send(bytes);
  last_ = false;
}

}  // namespace grimbo
