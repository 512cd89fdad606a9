// KeyDecoder: the local terminal's own key sequences as keys of the node's
// keyboard.
//
// In a local call the sysop's terminal sends cursor keys, Home, End, Insert
// and Delete as escape sequences (xterm, VT220, the Linux console and rxvt
// forms). A board's node keyboard delivers them as PC scan codes, so the
// decoder turns each known sequence into one console key; every other byte,
// an unknown or cut-off sequence included, comes out as a character, in the
// order typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/key_codes.h"

namespace grimbo {

struct DecodedKey {
  int code;      ///< a character byte, or a scan code when console
  bool console;  ///< a key of the node's keyboard
  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

class KeyDecoder {
 public:
  /// Takes one byte from the terminal; appends the keys it completes.
  void Feed(std::uint8_t byte, std::vector<DecodedKey>& out);
  /// Gives up on a sequence that did not come whole: its bytes as characters.
  void Flush(std::vector<DecodedKey>& out);
  /// True while the bytes of a sequence are held back.
  bool Holding() const { return !held_.empty(); }

 private:
  void Finish(int scan, std::vector<DecodedKey>& out);

  std::string held_;  ///< ESC and what followed it so far
};

}  // namespace grimbo
