// The lines a caller of grimbo serve is refused or sent away with, in one
// place: the server says them to a connection it does not start, the call's
// own process says them after the logon, and they must read the same.
#pragma once

#include <string>
#include <string_view>

namespace grimbo {

inline constexpr std::string_view kBusyText = "All nodes are busy. Please call again later.";
inline constexpr std::string_view kGoingDownText =
    "The board is going down. Please call again later.";
inline constexpr std::string_view kLockedOutText =
    "Too many failed logons from your address. Try again later.";
inline constexpr std::string_view kAddressFullText = "Too many calls from your address at once.";
inline constexpr std::string_view kLogonsFullText =
    "The board is busy. Please call again in a minute.";

/// text as a line of its own on the caller's screen.
inline std::string RefusalLine(std::string_view text) {
  return "\r\n" + std::string(text) + "\r\n";
}

}  // namespace grimbo
