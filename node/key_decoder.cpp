// ESC [ params final (CSI, ECMA-48 5.4) and ESC O final (SS3, the
// application cursor keys), matched against the keys of the node's keyboard.
#include "node/key_decoder.h"

#include <cstdlib>

namespace grimbo {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongest = 12;  // longer than any key sequence

/// The scan code of a finished sequence, 0 when it names no key we know.
int ScanOf(const std::string& seq) {
  const char intro = seq[1];
  const char final = seq.back();
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    default: break;
  }
  if (intro != '[' || final != '~') return 0;
  // VT220 editing keys: the first parameter names the key, a modifier may follow.
  switch (std::atoi(seq.c_str() + 2)) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4:
    case 8: return kScanEnd;
    default: return 0;
  }
}

bool IsParameter(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

void KeyDecoder::Flush(std::vector<DecodedKey>& out) {
  for (char c : held_) out.push_back({static_cast<std::uint8_t>(c), false});
  held_.clear();
}

void KeyDecoder::Finish(int scan, std::vector<DecodedKey>& out) {
  if (scan == 0) {
    Flush(out);
    return;
  }
  out.push_back({scan, true});
  held_.clear();
}

void KeyDecoder::Feed(std::uint8_t byte, std::vector<DecodedKey>& out) {
  if (held_.empty()) {
    if (byte == kEsc) {
      held_ += static_cast<char>(byte);
    } else {
      out.push_back({byte, false});
    }
    return;
  }
  if (held_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      held_ += static_cast<char>(byte);
      return;
    }
    Flush(out);  // ESC and a character: both are characters
    Feed(byte, out);
    return;
  }
  const bool csi = held_[1] == '[';
  if (csi && IsParameter(byte) && held_.size() < kLongest) {
    held_ += static_cast<char>(byte);
    return;
  }
  if (IsFinal(byte) && (csi || held_.size() == 2)) {
    held_ += static_cast<char>(byte);
    Finish(ScanOf(held_), out);
    return;
  }
  // Not a key sequence after all.
  Flush(out);
  Feed(byte, out);
}

}  // namespace grimbo
