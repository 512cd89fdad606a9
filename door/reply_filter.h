// ReplyFilter: takes a terminal's automatic replies out of what the caller
// sends.
//
// A terminal answers a board's "where is the cursor" (DSR, ESC [ 6 n) with a
// cursor-position report, ESC [ row ; column R (DECXCPR: ESC [ ? row ;
// column ; page R). The board may have asked before the door started, so the
// answer can come at any time. It is no key of the caller and must neither
// reach a module nor count as the caller being awake. Every other byte,
// escape sequences of cursor keys included, passes unchanged and in order.
#pragma once

#include <string>
#include <string_view>

namespace grimbo {

class ReplyFilter {
 public:
  /// Appends to out the bytes of in that are the caller's; a report cut off
  /// at the end of in is held until the next Feed.
  void Feed(std::string_view in, std::string& out);
  /// Gives up waiting for the rest of a held report: its bytes go to out.
  void Flush(std::string& out);
  bool Holding() const { return !held_.empty(); }

 private:
  std::string held_;
};

}  // namespace grimbo
