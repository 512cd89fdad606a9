// CPR - ECMA-48 8.3.14 and DEC's DECXCPR, recognised byte by byte.
#include "door/reply_filter.h"

namespace grimbo {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestReport = 20;

enum class Match { kNone, kPrefix, kReport };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// ESC [ [?] digits ; digits [; digits] R, or a beginning of it.
Match MatchReport(std::string_view s) {
  if (s.size() > kLongestReport || s[0] != kEsc) return Match::kNone;
  if (s.size() == 1) return Match::kPrefix;
  if (s[1] != '[') return Match::kNone;
  std::size_t i = 2;
  if (i < s.size() && s[i] == '?') ++i;
  int fields = 0;
  bool in_digits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      if (!in_digits) ++fields;
      in_digits = true;
    } else if (c == ';' && in_digits) {
      in_digits = false;
    } else if (c == 'R' && in_digits && fields >= 2 && fields <= 3 && i + 1 == s.size()) {
      return Match::kReport;
    } else {
      return Match::kNone;
    }
  }
  return Match::kPrefix;
}

}  // namespace

void ReplyFilter::Feed(std::string_view in, std::string& out) {
  for (const char c : in) {
    if (held_.empty()) {
      if (c == kEsc)
        held_ += c;
      else
        out += c;
      continue;
    }
    held_ += c;
    switch (MatchReport(held_)) {
      case Match::kReport: held_.clear(); break;
      case Match::kPrefix: break;
      case Match::kNone:
        // Not a report after all: what was held is the caller's, and the
        // byte that showed it may open a report of its own.
        held_.pop_back();
        out += held_;
        held_.clear();
        if (c == kEsc)
          held_ += c;
        else
          out += c;
        break;
    }
  }
}

void ReplyFilter::Flush(std::string& out) {
  out += held_;
  held_.clear();
}

}  // namespace grimbo
