// An address's entry is dropped when its last connection goes, so the table
// stays as small as the open connections.
#include "net/connection_gate.h"

namespace grimbo {

// Shared by the gate and its tickets, so a ticket dropped after the gate still has counts to
// lower.
struct ConnectionGate::Counts {
  std::size_t total;
  std::size_t per_address;
  std::size_t open = 0;
  std::map<std::string, std::size_t> by_address;
};

ConnectionGate::ConnectionGate(std::size_t total, std::size_t per_address)
    : counts_(std::make_shared<Counts>(Counts{total, per_address, 0, {}})) {}

std::optional<GateTicket> ConnectionGate::Admit(const std::string& address) {
  Counts& c = *counts_;
  // Tested before the map is touched: a refusal at the total adds no entry for the address.
  if (c.open >= c.total) return std::nullopt;
  // A new address starts at 0 here. With a cap of 16, the 16th connection reads 15 and gets in,
  // the 17th reads 16 and does not.
  std::size_t& mine = c.by_address[address];
  if (mine >= c.per_address) return std::nullopt;
  ++mine;
  ++c.open;
  return GateTicket(counts_, address);
}

std::size_t ConnectionGate::open() const { return counts_->open; }
std::size_t ConnectionGate::total() const { return counts_->total; }

GateTicket::GateTicket(std::shared_ptr<ConnectionGate::Counts> counts, std::string address)
    : counts_(std::move(counts)), address_(std::move(address)) {}

GateTicket& GateTicket::operator=(GateTicket&& other) noexcept {
  if (this != &other) {
    // The place held so far goes back first. The move then leaves other without counts, so its
    // destructor lowers nothing.
    Release();
    counts_ = std::move(other.counts_);
    address_ = std::move(other.address_);
  }
  return *this;
}

void GateTicket::Release() {
  // Null after a first Release, a move or default construction, so a place is given back once.
  if (!counts_) return;
  ConnectionGate::Counts& c = *counts_;
  --c.open;
  if (const auto found = c.by_address.find(address_);
      found != c.by_address.end() && --found->second == 0)
    c.by_address.erase(found);
  counts_.reset();
}

}  // namespace grimbo
