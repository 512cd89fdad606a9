// The key codes of the host contract. PollKey gives a key of the node's
// keyboard as its PC scan code (KeySource 0); the type-6 hook receives it as
// a 16-bit code with the scan code in the high byte, which is also how
// GRIMBO's key stream carries it.
#pragma once

#include <cstdint>

namespace grimbo {

/// PC scan codes of the node's keyboard.
inline constexpr int kScanHome = 0x47;
inline constexpr int kScanUp = 0x48;
inline constexpr int kScanLeft = 0x4B;
inline constexpr int kScanRight = 0x4D;
inline constexpr int kScanEnd = 0x4F;
inline constexpr int kScanDown = 0x50;
inline constexpr int kScanInsert = 0x52;
inline constexpr int kScanDelete = 0x53;

/// A console key as a 16-bit code: its scan code in the high byte.
inline constexpr std::int16_t ConsoleKeyCode(int scan) {
  return static_cast<std::int16_t>(scan << 8);
}

inline constexpr std::int16_t KeyHome = ConsoleKeyCode(kScanHome);
inline constexpr std::int16_t KeyUp = ConsoleKeyCode(kScanUp);
inline constexpr std::int16_t KeyLeft = ConsoleKeyCode(kScanLeft);
inline constexpr std::int16_t KeyRight = ConsoleKeyCode(kScanRight);
inline constexpr std::int16_t KeyEnd = ConsoleKeyCode(kScanEnd);
inline constexpr std::int16_t KeyDown = ConsoleKeyCode(kScanDown);
inline constexpr std::int16_t KeyIns = ConsoleKeyCode(kScanInsert);
inline constexpr std::int16_t KeyDel = ConsoleKeyCode(kScanDelete);

static_assert(KeyHome == 0x4700 && KeyDown == 0x5000 && KeyDel == 0x5300);

}  // namespace grimbo
