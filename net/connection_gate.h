// ConnectionGate: the caps on connections that are not yet calls (an HTTP
// connection before its WebSocket becomes a call): at most kPerAddress from
// one address and a total for the whole server, so no client can hold the
// descriptors the board needs to answer its callers. A connection gets a
// GateTicket, its place under the caps, and gives it back by dropping it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace grimbo {

class GateTicket;

class ConnectionGate {
 public:
  /// A browser opens a handful of connections to a page; a few people
  /// behind one router open a few handfuls.
  static constexpr std::size_t kPerAddress = 16;
  static constexpr std::size_t kTotal = 256;

  explicit ConnectionGate(std::size_t total = kTotal, std::size_t per_address = kPerAddress);

  /// A place for a connection from address, or nullopt when a cap is reached.
  std::optional<GateTicket> Admit(const std::string& address);
  /// The connections holding a ticket now.
  std::size_t open() const;
  std::size_t total() const;

  struct Counts;

 private:
  std::shared_ptr<Counts> counts_;  ///< shared with the tickets, which may outlive the gate
};

class GateTicket {
 public:
  GateTicket() = default;
  GateTicket(std::shared_ptr<ConnectionGate::Counts> counts, std::string address);
  ~GateTicket() { Release(); }
  GateTicket(GateTicket&& other) noexcept = default;
  GateTicket& operator=(GateTicket&& other) noexcept;
  GateTicket(const GateTicket&) = delete;
  GateTicket& operator=(const GateTicket&) = delete;

  /// Gives the place back now (the connection became a call, or closed).
  void Release();

 private:
  std::shared_ptr<ConnectionGate::Counts> counts_;
  std::string address_;
};

}  // namespace grimbo
