// Paths of the system directory's files: the host's system path followed by
// the file name, used whole however long it is.
#pragma once

#include <string>
#include <string_view>

#include "host/host_services.h"

namespace grimbo {

inline std::string DataPath(HostServices& host, std::string_view file) {
  return host.Data().system_path + std::string(file);
}

inline constexpr std::string_view kIniFile = "GRIMBO.INI";
inline constexpr std::string_view kPendingFile = "GRIMBO.CRS";
inline constexpr std::string_view kHistoryFile = "GRIMBO.STF";
inline constexpr std::string_view kCheckCopyFile = "GRIMBO.TMP";
inline constexpr std::string_view kProtectedFile = "GRIMBO.WHT";
inline constexpr std::string_view kAnonymousFile = "GRIMBO.ANO";
inline constexpr std::string_view kBusyFile = "GRIMBO.BSY";
// The step journals and the rewrite of the pending file: files of their own
// beside the record files (PendingRewrite, PlaceRecord).
inline constexpr std::string_view kCheckJournalFile = "GRIMBO.JNL";
inline constexpr std::string_view kPlaceJournalFile = "GRIMBO.PLC";
inline constexpr std::string_view kRewriteFile = "GRIMBO.NEW";

}  // namespace grimbo
