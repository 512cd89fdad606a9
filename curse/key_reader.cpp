// KeyReader: the ring of decoded keys, the type-6 hook for the node's
// keyboard and the decoder of the caller's ANSI cursor sequences.
//
// A sequence whose next byte does not come within 9 ticks of the one before
// is given up, and its bytes reach GetKey one by one as typed characters.
#include "curse/key_reader.h"

namespace grimbo {
namespace {

constexpr std::uint32_t kSequenceTicks = 9;  // about 0.49 s

struct KeyName {
  std::uint8_t byte;  ///< scan code, or letter of Escape "[" letter
  std::int16_t code;
};

// The eight extended keys by scan code.
// clang-format off
constexpr KeyName kScanCodes[] = {
    {0x47, KeyHome}, {0x48, KeyUp},  {0x4B, KeyLeft}, {0x4D, KeyRight},
    {0x4F, KeyEnd},  {0x50, KeyDown}, {0x52, KeyIns},  {0x53, KeyDel},
};
// clang-format on

// ANSI cursor keys: CSI A-D (CUU, CUD, CUF, CUB), CSI H (home), and the
// letters the board's terminals send for End, Insert and Delete.
// clang-format off
constexpr KeyName kSequences[] = {
    {'A', KeyUp},   {'B', KeyDown}, {'C', KeyRight}, {'D', KeyLeft},
    {'H', KeyHome}, {'K', KeyEnd},  {'R', KeyIns},   {'S', KeyDel},
};
// clang-format on

/// The key code of byte in table, 0 when the table does not hold it.
template <std::size_t N>
std::int16_t Lookup(const KeyName (&table)[N], int byte) {
  for (const KeyName& k : table)
    if (k.byte == byte) return k.code;
  return 0;
}

/// A character byte as a key code: signed 8 bits widened to 16.
std::int16_t CharCode(int key) { return static_cast<std::int8_t>(key & 0xFF); }

constexpr std::int16_t kBracket = '[';

}  // namespace

KeyReader::~KeyReader() {
  if (hooked_) StopKeyReader();
}

void KeyReader::StartKeyReader() {
  FlushKeys();
  host_.InstallHandler(kKeyHook, [this](int code) { return ConsoleKeyHook(code); });
  hooked_ = true;
}

void KeyReader::StopKeyReader() {
  host_.RemoveHandler(kKeyHook);
  hooked_ = false;
}

std::int16_t KeyReader::GetKey(std::uint8_t* local) {
  FillKeys();
  const KeyEntry entry = PopKey();
  if (local) *local = entry.local;
  return entry.code;
}

std::int16_t KeyReader::PeekKey(std::uint8_t* local) const {
  if (Empty()) return 0;
  const KeyEntry& entry = ring_[read_];
  if (local) *local = entry.local;
  return entry.code;
}

int KeyReader::ConsoleKeyHook(int code) {
  for (const KeyName& k : kScanCodes) {
    if (k.code != code) continue;
    PushKey(k.code, 1);
    return 1;
  }
  return 0;
}

void KeyReader::PushKey(std::int16_t code, std::uint8_t local) {
  ring_[write_] = KeyEntry{code, local};
  write_ = static_cast<std::uint8_t>((write_ + 1) % ring_.size());
  if (write_ == read_) read_ = static_cast<std::uint8_t>((read_ + 1) % ring_.size());
}

KeyEntry KeyReader::PopKey() {
  const KeyEntry entry = ring_[read_];
  read_ = static_cast<std::uint8_t>((read_ + 1) % ring_.size());
  return entry;
}

int KeyReader::WaitForNextKey() {
  timer_.StartTimer();
  for (;;) {
    if (const std::int16_t key = CharCode(host_.PollKey())) return key;
    if (timer_.ElapsedTicks() >= kSequenceTicks) return 0;
  }
}

void KeyReader::FillKeys() {
  std::int16_t key = 0;
  for (;;) {
    if (!Empty()) return;  // the hook may push a key during any poll
    key = CharCode(host_.PollKey());
    if (key != 0) break;
  }

  if ((host_.KeySource() & 0xFF) == 0) {
    const std::int16_t extended = Lookup(kScanCodes, key & 0xFF);
    PushKey(extended != 0 ? extended : key, 1);
    return;
  }
  if (key != KeyEscape) {
    PushKey(key, 0);
    return;
  }

  const int second = WaitForNextKey();
  if (second != kBracket) {
    PushKey(KeyEscape, 0);
    if (second != 0) PushKey(static_cast<std::int16_t>(second), 0);
    return;
  }
  const int third = WaitForNextKey();
  if (const std::int16_t cursor = Lookup(kSequences, third)) {
    PushKey(cursor, 0);
    return;
  }
  PushKey(KeyEscape, 0);
  PushKey(kBracket, 0);
  if (third != 0) PushKey(static_cast<std::int16_t>(third), 0);
}

}  // namespace grimbo
