// Substring first, then edit-distance similarity. A search compares the
// typed name with every user's name and alias, so the comparisons keep their
// rows on the stack and stop as soon as the answer is known: a text or piece
// whose length or letter counts are too far off is never compared, a piece
// that reaches the rate ends the search of the text, and a distance that
// every path of the table already exceeds ends that comparison.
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
  // Every distance up to longer keeps a similarity of 0 or more.
  if (rate <= 0) return static_cast<int>(longer);
  // 100 - floor(100 d / longer) >= rate  <=>  100 d < (101 - rate) longer.
  if (rate > 100) return -1;
  const std::size_t room = static_cast<std::size_t>(101 - rate) * longer;
  return static_cast<int>(std::min((room - 1) / 100, longer));
}

/// The pattern's count of each byte (case ignored) less a piece of text's,
/// and off, the sum of how far each is from nought: one edit moves off by
/// two at most, so a piece whose off is above twice a distance is further
/// than that distance from the pattern, and its table is not worked out.
/// It starts from the whole text.
class LetterGap {
 public:
  LetterGap(std::string_view text, std::string_view pattern)
      : off_(static_cast<int>(pattern.size())) {
    // Only the counts of bytes that occur are ever read: a name touches a
    // few of them, far fewer than clearing all 256 would cost.
    for (char c : pattern) surplus_[Index(c)] = 0;
    for (char c : text) surplus_[Index(c)] = 0;
    for (char c : pattern) ++surplus_[Index(c)];
    for (char c : text) Add(c);
  }
  void Add(char c) { Move(c, -1); }
  void Remove(char c) { Move(c, 1); }
  int off() const { return off_; }

 private:
  static std::size_t Index(char c) { return static_cast<unsigned char>(Lower(c)); }
  void Move(char c, int by) {
    int& count = surplus_[Index(c)];
    off_ -= std::abs(count);
    count += by;
    off_ += std::abs(count);
  }
  int surplus_[256];
  int off_;
};

/// Whether a and b, whose letter counts are off apart, are similar to rate
/// percent at least.
bool Reaches(std::string_view a, std::string_view b, int rate, int off) {
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer == 0) return 100 >= rate;
  const int limit = LargestDistance(longer, rate);
  // Every edit changes the length by one at most.
  const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return limit >= 0 && apart <= static_cast<std::size_t>(limit) && off <= 2 * limit &&
         EditDistance(a, b, limit) <= limit;
}

/// The pieces of text of the pattern's length, in turn; gap holds the first.
bool SomePieceReaches(std::string_view text, std::string_view pattern, int rate, LetterGap& gap) {
  for (std::size_t at = 0;; ++at) {
    if (Reaches(text.substr(at, pattern.size()), pattern, rate, gap.off())) return true;
    if (at + pattern.size() >= text.size()) return false;
    gap.Remove(text[at]);
    gap.Add(text[at + pattern.size()]);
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
  // One count of the letters serves the whole text, then, cut to the
  // pattern's length, the first piece.
  LetterGap gap(text, pattern);
  if (Reaches(text, pattern, rate, gap.off())) return 0;
  if (text.size() <= pattern.size()) return -1;
  for (std::size_t at = text.size(); at-- > pattern.size();) gap.Remove(text[at]);
  return SomePieceReaches(text, pattern, rate, gap) ? 0 : -1;
}

}  // namespace grimbo
