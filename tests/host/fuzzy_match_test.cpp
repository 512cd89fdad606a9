// The fuzzy name match: a piece found gives its place, a name near enough by
// edit distance gives 0, and the comparisons that stop early answer as the
// whole table of distances does.
#include "host/fuzzy_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/ascii_case.h"

namespace grimbo {
namespace {

// The edit distance table in full, as first written.
int PlainSimilarity(std::string_view a, std::string_view b) {
  const std::size_t longer = std::max(a.size(), b.size());
  // Two empty texts count as equal, and returning here keeps the division below from dividing by
  // zero.
  if (longer == 0) return 100;
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  // The borders are the cost against an empty text: i characters take i removals, and j characters
  // take j insertions.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
  // The loss is rounded down before it is subtracted: "kitten" and "sitting" are 3 edits apart,
  // 300 / 7 gives 42, and the result is 58.
  return 100 - static_cast<int>(100 * static_cast<std::size_t>(d[a.size()][b.size()]) / longer);
}

int PlainRule(std::string_view text, std::string_view pattern, int rate) {
  // Has to come before the search, which would find an empty pattern at place 0.
  if (pattern.empty()) return -1;
  auto same = [](char x, char y) { return Lower(x) == Lower(y); };
  auto hit = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), same);
  if (hit != text.end()) return static_cast<int>(hit - text.begin());
  int best = PlainSimilarity(text, pattern);
  // Slides a window of the pattern's length over a longer text. "John Smith" against "jon" scores
  // 30 as a whole, but the window "Joh" is one edit away and scores 67, enough for a rate of 60.
  for (std::size_t at = 0; text.size() > pattern.size() && at + pattern.size() <= text.size(); ++at)
    best = std::max(best, PlainSimilarity(text.substr(at, pattern.size()), pattern));
  return best >= rate ? 0 : -1;
}

TEST(FuzzyMatchTest, APieceGivesItsPlaceANearNameZero) {
  struct {
    const char* text;
    const char* pattern;
    int rate;
    int found;
  } cases[] = {
      {"John Smith", "jon", 60, 0},
      {"John Smith", "SMITH", 80, 5},
      {"Jhon Smith", "John Smith", 80, 0},
      {"Jhon Smith", "John Smith", 81, -1},
      {"Ann", "", 0, -1},
      {"", "x", 0, 0},
      {"Bob", "Zebediah", 80, -1},
      {"Bob", "Zebediah", 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FuzzyMatchRule(c.text, c.pattern, c.rate), c.found)
        << c.text << " / " << c.pattern << " at " << c.rate;
  EXPECT_EQ(Similarity("kitten", "sitting"), 58);
  EXPECT_EQ(Similarity("", ""), 100);
}

TEST(FuzzyMatchTest, StoppingEarlyAnswersAsTheWholeTable) {
  std::mt19937 random(27);
  // Few letters in both cases, so that hits and near misses come up often. The - 1 below leaves
  // out the closing null.
  const char letters[] = "aAbBeEnN zZ";
  auto word = [&](std::size_t most) {
    std::string w(random() % (most + 1), ' ');
    for (char& c : w) c = letters[random() % (sizeof letters - 1)];
    return w;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = word(round % 50 == 0 ? 90 : 12);
    const std::string pattern = word(round % 70 == 0 ? 80 : 7);
    // Rates run from -10 to 110, so that ones every score meets and ones no score can reach are
    // tried too.
    const int rate = static_cast<int>(random() % 121) - 10;
    ASSERT_EQ(FuzzyMatchRule(text, pattern, rate), PlainRule(text, pattern, rate))
        << '"' << text << "\" / \"" << pattern << "\" at " << rate;
    ASSERT_EQ(Similarity(text, pattern), PlainSimilarity(text, pattern));
  }
}

}  // namespace
}  // namespace grimbo
