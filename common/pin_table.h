// PinTable: per body part what a curse costs the curser and what it takes
// from the victim, as GRIMBO.INI sets them.
#pragma once

#include <array>
#include <cstdint>

#include "common/body_part.h"

namespace grimbo {

struct PinPrice {
  std::int16_t cost_kb = 0;
  std::int16_t cost_time = 0;
  std::int16_t damage_kb = 0;
  std::int16_t damage_time = 0;
};

using PinTable = std::array<PinPrice, kPartCount>;

}  // namespace grimbo
