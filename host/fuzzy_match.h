// The host's fuzzy name match, shared by every host so that a search finds
// the same users under test as on a board.
//
// Rule: letter case is ignored. A pattern found inside the text matches and
// gives its position. Otherwise the pattern is compared with the whole text
// and with every piece of the text of the pattern's length; when the best
// similarity (100 - 100 * edit distance / longer length) reaches `rate`
// percent, it matches and gives 0. So "jon" finds "John Smith" and a typo
// such as "Jhon Smith" still finds him. An empty pattern matches nothing.
#pragma once

#include <string_view>

namespace grimbo {

int FuzzyMatchRule(std::string_view text, std::string_view pattern, int rate);

/// Percent similarity of two texts by edit distance, case ignored.
int Similarity(std::string_view a, std::string_view b);

}  // namespace grimbo
