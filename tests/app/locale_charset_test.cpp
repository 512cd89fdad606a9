// The charset of a call from the locale when --charset is not given, also
// for a locale that is named but not installed on this system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/grimbo_process.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::TempDir;

/// Sets the three locale variables for one scope and puts them back after.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* lc_all, const char* lc_ctype, const char* lang) {
    Set("LC_ALL", lc_all);
    Set("LC_CTYPE", lc_ctype);
    Set("LANG", lang);
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  void Set(const std::string& name, const char* value) {
    const char* had = std::getenv(name.c_str());
    saved_.push_back({name, {had != nullptr, had ? had : ""}});
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST(LocaleCharset, ALocaleThatIsNotInstalledStillNamesTheCharset) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // clang-format off
  const Case cases[] = {
      {nullptr, nullptr, "xx_YY.UTF-8", true},  // not installed: setlocale fails
      {nullptr, nullptr, "xx_YY.utf8@euro", true},
      {nullptr, nullptr, "xx_YY.ISO-8859-1", false},
      {nullptr, "xx_YY.UTF-8", "xx_YY.ISO-8859-1", true},  // LC_CTYPE before LANG
      {"xx_YY.ISO-8859-1", "xx_YY.UTF-8", nullptr, false},  // LC_ALL before all
      {nullptr, nullptr, "C.UTF-8", true},                 // installed
      {nullptr, nullptr, nullptr, true},                   // none: today's terminals
      {nullptr, nullptr, "C", true},
  };
  // clang-format on
  TempDir dir;
  ASSERT_EQ(testing::RunGrimboCommand({"--sysdir", dir.path(), "init", "--demo"}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") +
                 " " + (c.lang ? c.lang : "-"));
    LocaleEnvironment locale(c.lc_all, c.lc_ctype, c.lang);
    // ENTER draws the continue prompt, whose dots are CP437 0xFA (U+00B7).
    const testing::CommandResult r = testing::RunGrimboCommand(
        {"--sysdir", dir.path(), "run", "ENTER", "--user", "Sysop"}, "\r");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\xc2\xb7") != std::string::npos, c.utf8);
    EXPECT_EQ(r.out.find('\xfa') != std::string::npos, !c.utf8);
  }
}

}  // namespace
}  // namespace grimbo
