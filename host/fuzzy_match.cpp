// Substring first, then edit-distance similarity.
#include "host/fuzzy_match.h"

#include <algorithm>
#include <vector>

#include "host/ascii_case.h"

namespace grimbo {
namespace {

int EditDistance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      const int cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

int Similarity(std::string_view a, std::string_view b) {
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer == 0) return 100;
  return 100 - static_cast<int>(100 * static_cast<std::size_t>(EditDistance(a, b)) / longer);
}

int FuzzyMatchRule(std::string_view text, std::string_view pattern, int rate) {
  if (pattern.empty()) return -1;
  auto same = [](char x, char y) { return Lower(x) == Lower(y); };
  auto hit = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), same);
  if (hit != text.end()) return static_cast<int>(hit - text.begin());
  int best = Similarity(text, pattern);
  if (text.size() > pattern.size()) {
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at)
      best = std::max(best, Similarity(text.substr(at, pattern.size()), pattern));
  }
  return best >= rate ? 0 : -1;
}

}  // namespace grimbo
