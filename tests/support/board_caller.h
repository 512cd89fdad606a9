// AddCaller: a caller the benchmarks log on with over the network, added to a
// board's USERS.DB as the sysop would: an ANSI terminal, security level 100
// (480 minutes a day), today's allowances, and a password hash.
#pragma once

#include <string>

namespace grimbo {
class UserBase;
}

namespace grimbo::testing {

/// password_hash as HashPassword makes it: one hash may serve many callers.
void AddCaller(UserBase& users, const std::string& name, const std::string& password_hash);

}  // namespace grimbo::testing
