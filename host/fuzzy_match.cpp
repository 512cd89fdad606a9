// Substring first, then edit-distance similarity. A search compares the
// typed name with every user's name and alias, so the comparisons keep their
// rows on the stack and stop as soon as the answer is known: a piece that
// reaches the rate ends the search of the text, and a distance that every
// path of the table already exceeds ends that comparison.
#include "host/fuzzy_match.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/ascii_case.h"

namespace grimbo {
namespace {

/// Rows up to this length stay on the stack; names are at most 25.
constexpr std::size_t kStackRow = 64;

/// The edit distance of a and b, letter case ignored, or a value above
/// limit once it is sure to exceed limit.
int EditDistance(std::string_view a, std::string_view b, int limit) {
  int stack_row[kStackRow + 1];
  std::vector<int> heap_row;
  int* row = stack_row;
  if (b.size() > kStackRow) {
    heap_row.resize(b.size() + 1);
    row = heap_row.data();
  }
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    int least = row[0];
    const char lower_a = Lower(a[i - 1]);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      const int cost = lower_a == Lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
      least = std::min(least, row[j]);
    }
    // Every later cell is at least the least of this row.
    if (least > limit) return limit + 1;
  }
  return row[b.size()];
}

int SimilarityOf(std::size_t longer, int distance) {
  return 100 - static_cast<int>(100 * static_cast<std::size_t>(distance) / longer);
}

/// The largest distance whose similarity over longer reaches rate; -1 for none.
int LargestDistance(std::size_t longer, int rate) {
  int distance = static_cast<int>(longer);
  while (distance >= 0 && SimilarityOf(longer, distance) < rate) --distance;
  return distance;
}

/// Whether a and b are similar to rate percent at least.
bool Reaches(std::string_view a, std::string_view b, int rate) {
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer == 0) return 100 >= rate;
  const int limit = LargestDistance(longer, rate);
  // Every edit changes the length by one at most.
  const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return limit >= 0 && apart <= static_cast<std::size_t>(limit) &&
         EditDistance(a, b, limit) <= limit;
}

/// The pieces of text of the pattern's length, in turn, with how far their
/// letter counts (case ignored) are from the pattern's: one edit moves that
/// sum by two at most, so a piece further off than twice the largest
/// distance cannot reach the rate and is not compared at all.
bool SomePieceReaches(std::string_view text, std::string_view pattern, int rate) {
  const int limit = LargestDistance(pattern.size(), rate);
  if (limit < 0) return false;
  int surplus[256] = {};  // the pattern's count of each byte less the piece's
  int off = static_cast<int>(pattern.size());
  auto take = [&](char c, int by) {
    int& count = surplus[static_cast<unsigned char>(Lower(c))];
    off -= std::abs(count);
    count -= by;
    off += std::abs(count);
  };
  for (char c : pattern) ++surplus[static_cast<unsigned char>(Lower(c))];
  for (std::size_t at = 0; at < pattern.size(); ++at) take(text[at], 1);
  for (std::size_t at = 0;; ++at) {
    if (off <= 2 * limit && Reaches(text.substr(at, pattern.size()), pattern, rate)) return true;
    if (at + pattern.size() >= text.size()) return false;
    take(text[at], -1);
    take(text[at + pattern.size()], 1);
  }
}

}  // namespace

int Similarity(std::string_view a, std::string_view b) {
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer == 0) return 100;
  return SimilarityOf(longer, EditDistance(a, b, static_cast<int>(longer)));
}

int FuzzyMatchRule(std::string_view text, std::string_view pattern, int rate) {
  if (pattern.empty()) return -1;
  auto same = [](char x, char y) { return Lower(x) == Lower(y); };
  auto hit = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), same);
  if (hit != text.end()) return static_cast<int>(hit - text.begin());
  if (Reaches(text, pattern, rate)) return 0;
  if (text.size() > pattern.size() && SomePieceReaches(text, pattern, rate)) return 0;
  return -1;
}

}  // namespace grimbo
