// One table of names and entries.
#include "node/module_registry.h"

#include <array>

#include "check/gr_check.h"
#include "curse/grimbo_main.h"
#include "host/ascii_case.h"
#include "node/enter_module.h"
#include "stats/gr_stats.h"

namespace grimbo {
namespace {

struct Module {
  std::string_view name;
  ModuleEntry entry;
};

// A running module is recognised by its entry pointer, so two names sharing one entry would count
// as the same module.
constexpr std::array kModules = {
    Module{"GRIMBO", &GrimboMain},
    Module{"GR_CHECK", &GrCheckMain},
    Module{"GR_STATS", &GrStatsMain},
    Module{"ENTER", &EnterMain},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ModuleEntry FindModule(std::string_view name) {
  for (const Module& m : kModules)
    if (EqualIgnoringCase(m.name, name)) return m.entry;
  return nullptr;
}

std::string ModuleNames() {
  std::string names;
  for (const Module& m : kModules) {
    if (!names.empty()) names += ", ";
    names += m.name;
  }
  return names;
}

// There is no quoting: " ENTER  a" gives "ENTER" and "a", and blank data gives an empty vector, so
// check before taking front().
std::vector<std::string> SplitWords(std::string_view data) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < data.size()) {
    while (i < data.size() && IsBlank(data[i])) ++i;
    const std::size_t start = i;
    while (i < data.size() && !IsBlank(data[i])) ++i;
    // Trailing blanks leave i equal to start, which would otherwise add an empty word.
    if (i > start) words.emplace_back(data.substr(start, i - start));
  }
  return words;
}

int CallModule(ModuleEntry entry, HostServices& host, const std::string& name,
               const std::vector<std::string>& args) {
  std::vector<std::string> words{name};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must not grow after this; they are
  // writable but die when the call returns.
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null is not counted in argc, as with main.
  argv.push_back(nullptr);
  return entry(host, static_cast<int>(words.size()), argv.data());
}

}  // namespace grimbo
