// Body parts, the order of every table: 0 Head, 1 Arm, 2 Heart, 3 Groin,
// 4 Knee, 5 Foot; and their names, written once.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "host/ascii_case.h"

namespace grimbo {

enum BodyPart : int { kHead, kArm, kHeart, kGroin, kKnee, kFoot };
inline constexpr int kPartCount = 6;

inline constexpr bool IsBodyPart(int part) { return part >= 0 && part < kPartCount; }

/// Each part's name as GRIMBO.INI's keys, the log and the statistics spell it.
inline constexpr std::array<std::string_view, kPartCount> kPartNames = {"Head",  "Arm",  "Heart",
                                                                        "Groin", "Knee", "Foot"};

/// The name in lower case, as the curse notice writes it ("head").
inline std::string PartWord(int part) {
  std::string word(kPartNames[static_cast<std::size_t>(part)]);
  for (char& c : word) c = Lower(c);
  return word;
}

}  // namespace grimbo
