// KeyReader: one stream of 16-bit key codes from the node's keyboard (the
// type-6 hook, or scan codes from PollKey) and from the caller's terminal
// (characters, and ANSI cursor sequences decoded with a 9-tick time-out).
//
// The ring is only touched on the module's thread: the host calls the hook
// from inside its own key poll, never from another thread or a signal.
#pragma once

#include <array>
#include <cstdint>

#include "curse/tick_timer.h"
#include "host/host_services.h"
#include "host/key_codes.h"

namespace grimbo {

inline constexpr std::int16_t KeyEnter = 13;
inline constexpr std::int16_t KeyEscape = 27;

struct KeyEntry {
  std::int16_t code;
  std::uint8_t local;  ///< 1: the node's keyboard, 0: the caller's terminal
};

class KeyReader {
 public:
  explicit KeyReader(HostServices& host) : host_(host), timer_(host) {}
  /// Takes the hook out if the module ends without StopKeyReader, so the
  /// host never calls into a reader that is gone.
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  /// Empties the ring and installs the type-6 hook.
  void StartKeyReader();
  void StopKeyReader();
  /// Waits for a key and returns the oldest; its local flag into *local.
  std::int16_t GetKey(std::uint8_t* local = nullptr);
  /// The oldest key left in the ring, 0 when empty (then *local is untouched).
  std::int16_t PeekKey(std::uint8_t* local = nullptr) const;
  void FlushKeys() { read_ = write_; }
  /// The type-6 hook: takes the eight extended keys, returns 1 for them.
  int ConsoleKeyHook(int code);

  void PushKey(std::int16_t code, std::uint8_t local);

 private:
  bool Empty() const { return read_ == write_; }
  KeyEntry PopKey();
  void FillKeys();
  /// PollKey until a key comes or 9 ticks pass; 0 on time-out.
  int WaitForNextKey();

  HostServices& host_;
  TickTimer timer_;
  bool hooked_ = false;
  // The ring takes no lock: it is only touched on the module's thread, as
  // the host calls ConsoleKeyHook from inside its own PollKey.
  std::array<KeyEntry, 16> ring_{};
  std::uint8_t write_ = 0;
  std::uint8_t read_ = 0;
};

}  // namespace grimbo
