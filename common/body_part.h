// Body parts, the order of every table: 0 Head, 1 Arm, 2 Heart, 3 Groin,
// 4 Knee, 5 Foot.
#pragma once

namespace grimbo {

enum BodyPart : int { kHead, kArm, kHeart, kGroin, kKnee, kFoot };
inline constexpr int kPartCount = 6;

inline constexpr bool IsBodyPart(int part) { return part >= 0 && part < kPartCount; }

}  // namespace grimbo
