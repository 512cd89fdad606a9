// Names on the web: they come from callers and are CP437 bytes that may hold
// anything (markup, quotes, ESC), so each is shown as its CP437 glyphs in
// UTF-8 and escaped for the HTML it stands in.
#pragma once

#include <string>
#include <string_view>

namespace grimbo {

/// UTF-8 text with & < > " ' as character references, safe in element text
/// and in quoted attribute values.
std::string EscapeHtml(std::string_view utf8);

/// CP437 bytes as their glyphs, escaped for HTML.
std::string HtmlName(std::string_view cp437);

}  // namespace grimbo
