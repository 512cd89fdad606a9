// CR, CR LF, CR NUL and a bare LF are each one CR; the state spans reads, so
// a CR LF split over two packets is still one Enter.
#include "net/rlogin_line.h"

namespace grimbo {

bool RloginLine::Read(std::string& bytes, std::chrono::milliseconds wait) {
  std::string raw;
  const bool up = below_->Read(raw, wait);
  for (const char ch : raw) {
    const bool tail = after_cr_ && (ch == '\n' || ch == '\0');
    after_cr_ = ch == '\r';
    if (tail) continue;
    bytes += ch == '\n' ? '\r' : ch;
  }
  return up;
}

}  // namespace grimbo
