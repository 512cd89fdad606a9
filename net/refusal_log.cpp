// The window stays open while refusals keep coming: each summary opens the
// next one, and a window with nothing counted closes.
#include "net/refusal_log.h"

#include <string>

namespace grimbo {

RefusalLog::RefusalLog(boost::asio::io_context& io, std::function<void(std::string_view)> log)
    : window_(io), log_(std::move(log)) {}

void RefusalLog::Refused(std::string_view line) {
  if (open_) {
    ++counted_;
    return;
  }
  if (log_) log_(line);
  OpenWindow();
}

void RefusalLog::OpenWindow() {
  open_ = true;
  window_.expires_after(kWindow);
  window_.async_wait([this](const boost::system::error_code& ec) {
    if (ec) return;
    if (counted_ == 0) {
      open_ = false;
      return;
    }
    Summarise();
    OpenWindow();
  });
}

void RefusalLog::Summarise() {
  if (counted_ == 0 || !log_) return;
  log_("Host : refused " + std::to_string(counted_) + " more connection" +
       (counted_ == 1 ? "" : "s") + " in the last minute, not logged one by one");
  counted_ = 0;
}

void RefusalLog::Stop() {
  Summarise();
  open_ = false;
  window_.cancel();
}

}  // namespace grimbo
