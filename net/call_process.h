// The process of one call of grimbo serve (`grimbo serve-call`, started by
// the CallServer with the connection on fd 3 and its control socket on fd
// 4): the protocol's opening, the logon or sign-up, a node from the server,
// and the road of the call. It exits when the call is over; its status
// tells the server whether it ended as a call should.
#pragma once

#include <string>

#include "net/call_server.h"

namespace grimbo {

struct CallProcessArgs {
  std::string dir;
  CallProtocol protocol = CallProtocol::kWeb;
  std::string address;  ///< the caller's
  bool busy = false;    ///< every node was busy when the call came
  bool locked = false;  ///< the address was locked out: an SSH caller is told so and let go
  bool ice = false;     ///< bit 7 of a colour as bright background, not blink
};

/// The longest a caller may take to log on, whatever they type.
inline constexpr unsigned kLogonSeconds = 180;

int RunCallProcess(const CallProcessArgs& args);

}  // namespace grimbo
