// DoorHost: the node host for one caller whom another board handed over with
// a drop file.
//
// The board owns the caller's day: the KB downloaded today and the daily
// limit come from DOOR.SYS when it has them, and the host tells the modules
// the caller's allowance through them. A module sees a KB count and a limit
// of 16 bits; a board's limit above 32767 (999999 for "no limit" is common)
// is moved down into that range together with the count, so the KB left
// today stay exact, and moved back up wherever the count leaves the host.
//
// It also counts the minutes the modules gave or took (AdjustTime), which is
// what a board that reads MODUSER.DAT wants back: the board counts the time
// spent in the door itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "node/node_host.h"

namespace grimbo {

/// The caller's KB of today as the board counts them.
struct KbAllowance {
  std::int32_t today = 0;
  std::int32_t per_day = 0;
};

class DoorHost final : public NodeHost {
 public:
  /// With kb, the caller's counter and the limit of the caller's security
  /// level are the board's; without, USERS.DB's and its limits table's.
  DoorHost(Terminal& terminal, UserBase& users, StoredUser user, const CallSetup& setup,
           std::optional<KbAllowance> kb);

  void AdjustTime(int minutes) override;
  void UserLimitsChanged() override;
  StoreResult CommitLimits(const StoreMark& mark) override;

  /// Stores the limits with the board's KB count; call after RunModule.
  void StoreBoardLimits();
  /// KB downloaded today as the board counts them.
  std::int32_t KbToday();
  /// The sum of every AdjustTime of this call.
  int MinutesAdjusted() const { return adjusted_; }

 private:
  /// Runs store with the board's count in the host data; a store that
  /// throws is let through with the modules' count put back.
  void WithBoardCount(const std::function<void()>& store);

  /// The count the modules see is the board's count less this.
  std::int32_t shift_ = 0;
  int adjusted_ = 0;
};

}  // namespace grimbo
