// The telnet caller's negotiation and bounded reads.
#include "tests/support/telnet_caller.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <libtelnet.h>  // after <cstddef>: it takes size_t as declared there

namespace grimbo::testing {
namespace {

// Acts as a terminal program on the loopback address, answering the server's option negotiation
// through libtelnet and collecting the text it sends. Read passes socket bytes to telnet_recv,
// which calls Event for each piece; Event appends plain data to received_, writes outgoing bytes
// to the socket and notes failures in failed_. Nothing is received in the background, so
// negotiation advances only while Read or WaitFor runs.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0}};

}  // namespace

TelnetCaller::TelnetCaller(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot connect to telnet port " + std::to_string(port));
  }
  const int on = 1;  // as terminal programs set it for keys
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // libtelnet keeps this pointer for Event, so the object must stay at its address until
  // telnet_free.
  telnet_ = telnet_init(kOptions, &TelnetCaller::Event, 0, this);
}

TelnetCaller::~TelnetCaller() {
  telnet_free(telnet_);
  ::close(fd_);
}

void TelnetCaller::Send(std::string_view keys) { telnet_send(telnet_, keys.data(), keys.size()); }

// Searches all of received_ and removes nothing, so text that came before the call matches at
// once.
bool TelnetCaller::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (received_.find(text) == std::string::npos) {
    const auto now = std::chrono::steady_clock::now();
    if (now > until || failed_) return false;
    // Rounded up, since a remainder of 0.4 ms cut to 0 would make poll return at once and the loop
    // spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    // A false Read may only mean 200 ms of silence; the wait ends early only when failed_ is set
    // too.
    if (!Read(std::min(left, std::chrono::milliseconds(200))) && failed_) return false;
  }
  return true;
}

bool TelnetCaller::Read(std::chrono::milliseconds timeout) {
  if (failed_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n <= 0) {
    failed_ = true;  // hung up: nothing more will come
    return false;
  }
  telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
  // telnet_recv has run Event before it returns, so a failed reply or a protocol error shows here
  // already.
  return !failed_;
}

void TelnetCaller::Event(telnet_t* telnet, telnet_event_t* event, void* self) {
  auto& caller = *static_cast<TelnetCaller*>(self);
  switch (event->type) {
    case TELNET_EV_DATA: caller.received_.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND:
      if (::write(caller.fd_, event->data.buffer, event->data.size) !=
          static_cast<ssize_t>(event->data.size))
        caller.failed_ = true;
      break;
    case TELNET_EV_TTYPE:
      if (event->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet, "ANSI");
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_NAWS) {
        // Width and height as 16-bit numbers, high byte first: 80 columns by 25 rows.
        const char window[] = {0, 80, 0, 25};
        telnet_subnegotiation(telnet, TELNET_TELOPT_NAWS, window, sizeof window);
      }
      break;
    case TELNET_EV_ERROR: caller.failed_ = true; break;
    default: break;
  }
}

}  // namespace grimbo::testing
