// The sysop's host: a node's log, marks and configuration with no caller.
#include "app/sysop_host.h"

#include <thread>

#include "board/ini_lookup.h"

namespace grimbo {

SysopHost::SysopHost(const std::string& dir, UserBase& users) : users_(users), log_(dir, 0) {
  Data().system_path = dir + "/";
  Data().node = 0;
}

void SysopHost::Pause(std::uint32_t milliseconds) {
  // The busy flag's wait pauses here while a real node holds the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SysopHost::LogLine(int /*level*/, std::string_view text) { log_.Write(text); }

bool SysopHost::ReadMarks(std::string_view token, std::vector<std::int64_t>& records) {
  return ReadMarksLogged(users_, *this, token, records);
}

bool SysopHost::ReadConfigValue(const std::string& file, std::string_view key, std::string& value,
                                std::size_t max) {
  return ReadIniValue(file, key, value, max);
}

}  // namespace grimbo
