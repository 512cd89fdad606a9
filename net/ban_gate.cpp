// A list that cannot be read (USERS.DB busy past its timeout, a disk error)
// keeps the one read before: a passing fault must not lift every ban.
#include "net/ban_gate.h"

#include <sys/stat.h>

#include <filesystem>

#include "board/user_base.h"

namespace grimbo {
namespace {

long long Nanoseconds(const timespec& at) { return at.tv_sec * 1000000000LL + at.tv_nsec; }

}  // namespace

BanGate::BanGate(std::string dir) : dir_(std::move(dir)) { Reload(); }

BanGate::Stamp BanGate::Now() const {
  Stamp stamp;
  const std::string base = (std::filesystem::path(dir_) / kUserBaseFile).string();
  struct stat st {};
  if (stat(base.c_str(), &st) == 0) {
    stamp.base_ns = Nanoseconds(st.st_mtim);
    stamp.base_size = st.st_size;
    stamp.base_ino = static_cast<long long>(st.st_ino);
  }
  if (stat((base + "-wal").c_str(), &st) == 0) {
    stamp.wal_ns = Nanoseconds(st.st_mtim);
    stamp.wal_size = st.st_size;
  }
  return stamp;
}

void BanGate::Reload() {
  const Stamp stamp = Now();
  try {
    UserBase users(dir_, kReadOnlyUse);
    std::vector<Ban> bans;
    for (const BanEntry& entry : users.Bans()) {
      const std::optional<AddressPrefix> prefix = ParseAddressPrefix(entry.prefix);
      if (!prefix) continue;  // not written by grimbo ban add
      bans.push_back({*prefix, entry.reason.empty() ? entry.prefix
                                                    : entry.prefix + " (" + entry.reason + ")"});
    }
    bans_ = std::move(bans);
    stamp_ = stamp;
    read_ = true;
  } catch (const UserBaseError&) {
    read_ = false;  // tried again at the next accept
  }
}

std::optional<std::string> BanGate::Banned(const std::string& address) {
  if (!read_ || Now() != stamp_) Reload();
  for (const Ban& ban : bans_)
    if (PrefixHolds(ban.prefix, address)) return ban.text;
  return std::nullopt;
}

}  // namespace grimbo
