// Stub until activity publishing is built.
#include "common/activity_publisher.h"

namespace grimbo {

bool ActivityPublisher::SetNodeSlot(std::string_view) { return false; }
int ActivityPublisher::WriteUserDoes(const char*, ...) { return -1; }
int ActivityPublisher::RemoveUserDoes() { return 0; }

}  // namespace grimbo
