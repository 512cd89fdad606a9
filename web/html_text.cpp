// HTML escaping of the five characters that can end a text or an attribute.
#include "web/html_text.h"

#include "host/cp437.h"

namespace grimbo {

std::string EscapeHtml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlName(std::string_view cp437) { return EscapeHtml(Cp437ToUtf8(cp437)); }

}  // namespace grimbo
