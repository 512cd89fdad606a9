// Stub until the curse screens are built.
#include "curse/curse_user.h"

namespace grimbo {

void CurseUser(GrimboRun& /*run*/) {}

}  // namespace grimbo
