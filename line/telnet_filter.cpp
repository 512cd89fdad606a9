// The libtelnet state tracker behind TelnetFilter, and the folding of the
// two end-of-line forms into one CR.
#include "line/telnet_filter.h"

#include <libtelnet.h>

#include <cstring>
#include <new>
#include <string>

namespace grimbo {

struct TelnetFilter::Parser {
  std::vector<telnet_telopt_t> table;
  telnet_t* telnet = nullptr;
  ~Parser() {
    if (telnet != nullptr) telnet_free(telnet);
  }
};

namespace {

void OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* user) {
  auto& callbacks = *static_cast<TelnetCallbacks*>(user);
  switch (event->type) {
    case TELNET_EV_SEND:
      if (callbacks.send) callbacks.send({event->data.buffer, event->data.size});
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      if (callbacks.negotiation) {
        const std::uint8_t command = event->type == TELNET_EV_WILL   ? kTelnetWill
                                     : event->type == TELNET_EV_WONT ? kTelnetWont
                                     : event->type == TELNET_EV_DO   ? kTelnetDo
                                                                     : kTelnetDont;
        callbacks.negotiation(command, event->neg.telopt);
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (callbacks.subnegotiation)
        callbacks.subnegotiation(event->sub.telopt, {event->sub.buffer, event->sub.size});
      break;
    case TELNET_EV_ERROR:
      if (callbacks.error)
        callbacks.error(event->error.msg != nullptr ? event->error.msg : "telnet error");
      break;
    default:  // data is caught before; other commands and warnings are nothing for the caller
      break;
  }
}

}  // namespace

TelnetFilter::TelnetFilter(TelnetCallbacks callbacks) : TelnetFilter(std::move(callbacks), {}) {}

TelnetFilter::TelnetFilter(TelnetCallbacks callbacks, std::vector<TelnetOption> options)
    : callbacks_(std::move(callbacks)), parser_(std::make_unique<Parser>()) {
  const bool negotiate = !options.empty();
  for (const TelnetOption& o : options)
    parser_->table.push_back({static_cast<short>(o.option),
                              static_cast<unsigned char>(o.us ? TELNET_WILL : TELNET_WONT),
                              static_cast<unsigned char>(o.him ? TELNET_DO : TELNET_DONT)});
  parser_->table.push_back({-1, 0, 0});
  // Data events come to Deliver first (Enter folding); the rest straight to
  // the callbacks. The handler's user pointer is this object.
  parser_->telnet = telnet_init(
      parser_->table.data(),
      [](telnet_t* telnet, telnet_event_t* event, void* user) {
        auto* self = static_cast<TelnetFilter*>(user);
        if (event->type == TELNET_EV_DATA) {
          // libtelnet gives up on a subnegotiation past its buffer and reads
          // the rest as data: dropped up to the IAC SE that ends it.
          if (!self->skipping_sub_) self->Deliver({event->data.buffer, event->data.size});
        } else if (event->type == TELNET_EV_WARNING && event->error.msg != nullptr &&
                   std::strstr(event->error.msg, "buffer size limit") != nullptr) {
          // libtelnet never fills a warning's errcode (it stays whatever was
          // on its stack), so the text is the only word it gives of this one.
          self->skipping_sub_ = true;
        } else if (event->type == TELNET_EV_IAC && event->iac.cmd == TELNET_SE) {
          self->skipping_sub_ = false;
        } else {
          OnEvent(telnet, event, &self->callbacks_);
        }
      },
      negotiate ? 0 : TELNET_FLAG_PROXY, this);
  if (parser_->telnet == nullptr) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() = default;

void TelnetFilter::Receive(std::string_view bytes) {
  if (!bytes.empty()) telnet_recv(parser_->telnet, bytes.data(), bytes.size());
}

void TelnetFilter::Send(std::string_view bytes) {
  if (!bytes.empty()) telnet_send(parser_->telnet, bytes.data(), bytes.size());
}

void TelnetFilter::Negotiate(std::uint8_t command, std::uint8_t option) {
  telnet_negotiate(parser_->telnet, command, option);
}

void TelnetFilter::Subnegotiate(std::uint8_t option, std::string_view bytes) {
  telnet_subnegotiation(parser_->telnet, option, bytes.data(), bytes.size());
}

void TelnetFilter::Deliver(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    if (after_cr_ && (ch == '\0' || ch == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = ch == '\r';
    out += ch;
  }
  if (!out.empty() && callbacks_.data) callbacks_.data(out);
}

}  // namespace grimbo
