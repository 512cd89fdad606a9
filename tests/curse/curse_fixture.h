// What the tests of the curse screens share: one GRIMBO run on the scripted
// host with a known pin table, keys typed step by step, and the records and
// screens read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/activity_publisher.h"
#include "common/curse_record.h"
#include "curse/grimbo_run.h"
#include "curse/key_reader.h"
#include "tests/support/test_host.h"

namespace grimbo::testing {

/// TestHost that lets a test look on at chosen moments.
class WatchedHost : public TestHost {
 public:
  int PollKey() override {
    const int key = TestHost::PollKey();
    if (key != 0 && on_key) on_key(key);
    return key;
  }
  bool AskYesNo(bool default_yes) override {
    if (on_ask) on_ask();
    return TestHost::AskYesNo(default_yes);
  }
  int FuzzyMatch(std::string_view text, std::string_view pattern, int rate) override {
    if (on_fuzzy) on_fuzzy(text);
    return TestHost::FuzzyMatch(text, pattern, rate);
  }
  void AdjustTime(int minutes) override {
    if (on_pay) on_pay();
    TestHost::AdjustTime(minutes);
  }

  std::function<void(int)> on_key;                 ///< a key PollKey hands out, before it acts
  std::function<void()> on_wait;                   ///< a wait for a typed key (line, yes/no, Enter)
  std::function<void()> on_ask;                    ///< the match line is up, the question comes
  std::function<void(std::string_view)> on_fuzzy;  ///< a match test of this text
  std::function<void()> on_pay;                    ///< the first step of the payment

 protected:
  int WaitKey() override {
    if (on_wait) on_wait();
    return TestHost::WaitKey();
  }
};

/// Head 5 min/100 KB, Arm 10/200, Heart 20/300, Groin 30/400, Knee 40/500,
/// Foot 50/600 (cost); damage twice the cost.
inline PinTable TestPins() {
  PinTable pins{};
  for (int p = 0; p < kPartCount; ++p) {
    const auto n = static_cast<std::int16_t>(p);
    pins[static_cast<std::size_t>(p)] = {
        static_cast<std::int16_t>(100 * (n + 1)), static_cast<std::int16_t>(p == 0 ? 5 : 10 * n),
        static_cast<std::int16_t>(200 * (n + 1)), static_cast<std::int16_t>(p == 0 ? 10 : 20 * n)};
  }
  return pins;
}

class CurseRunTest : public ::testing::Test {
 protected:
  CurseRunTest() {
    host.Data().user.name = "Carl Curser";
    host.Data().user.kb_downloaded_today = 50;
    host.minutes_left = 60;
    run.config.pins = TestPins();
  }

  /// Each step's keys arrive one second after the previous step's, so that
  /// no wait for Enter discards a later step.
  void Steps(std::initializer_list<std::string_view> steps) {
    std::uint32_t at = host.now_ms();
    for (std::string_view step : steps) host.TypeAt(at += 1000, step);
  }

  std::vector<CurseRecord> Records(std::string_view file) const {
    const std::string bytes = host.ReadFile(file);
    std::vector<CurseRecord> out(bytes.size() / sizeof(CurseRecord));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(CurseRecord));
    return out;
  }

  WatchedHost host;
  ActivityPublisher activity{host};
  KeyReader keys{host};
  GrimboRun run{host,
                activity,
                keys,
                GrimboConfig{},
                1000,
                host.PathOf("GRIMBO.CRS"),
                host.PathOf("GRIMBO.STF")};
};

inline std::string Field(const char (&field)[kNameField]) { return std::string(FieldText(field)); }

}  // namespace grimbo::testing
