#include "common/busy_flag.h"

#include <cerrno>
#include <cstdio>

namespace grimbo {

BusyResult BusyFlag::Take() {
  // "x": create exclusively, fail if it exists (C11).
  std::FILE* file = std::fopen(path_.c_str(), "wx");
  if (file == nullptr) return errno == EEXIST ? BusyResult::kBusy : BusyResult::kNotCreated;
  std::fclose(file);
  held_ = true;
  return BusyResult::kTaken;
}

void BusyFlag::Release() {
  if (!held_) return;
  std::remove(path_.c_str());
  held_ = false;
}

}  // namespace grimbo
