// The journals' text, their atomic writing, and the store of a mark.
#include "common/step_journal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

#include "common/curse_record.h"

namespace grimbo {
namespace {

// The parsers compare a head line in full, so its closing number tells one journal layout from
// another.
constexpr const char* kCheckHead = "GRIMBO logon check 1";
constexpr const char* kPlaceHead = "GRIMBO placement 2";
constexpr const char* kOlderPlaceHead = "GRIMBO placement 1";  // without the record
// Serves as read chunk and as the longest text accepted. A placement journal, the longer kind,
// stays under 200 bytes even with 19-digit sizes.
constexpr std::size_t kMaxJournal = 512;

bool IsToken(const std::string& token) {
  return token.size() == 32 && std::all_of(token.begin(), token.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c));
         });
}

}  // namespace

std::string NewToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    // Each 32-bit draw is padded to 8 digits; without the leading zeros a small draw would shorten
    // the token and IsToken would refuse the journal when it is read back.
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

std::string CheckJournalText(const CheckJournal& j) {
  return std::string(kCheckHead) + "\n" + j.token + "\n" + (j.ready ? "ready" : "applying") + "\n" +
         (j.copy_and_pending ? "GRIMBO.TMP GRIMBO.CRS" : "GRIMBO.TMP") + "\n";
}

std::string PlaceJournalText(const PlaceJournal& j) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : j.record) {
    // The cast keeps a byte from 0x80 up from being a negative char and so a negative index: 0xE9
    // is written as "e9".
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 15];
  }
  return std::string(kPlaceHead) + "\n" + j.token + "\n" + std::to_string(j.pending_size) + "\n" +
         std::to_string(j.history_size) + "\n" + hex + "\n";
}

// j is assigned only after every line has passed, so a refused text leaves the caller's journal as
// it was.
bool ParseCheckJournal(const std::string& text, CheckJournal& j) {
  std::istringstream in(text);
  std::string head, token, phase, inputs;
  if (!std::getline(in, head) || !std::getline(in, token) || !std::getline(in, phase) ||
      !std::getline(in, inputs) || head != kCheckHead || !IsToken(token))
    return false;
  if (phase != "ready" && phase != "applying") return false;
  if (inputs != "GRIMBO.TMP" && inputs != "GRIMBO.TMP GRIMBO.CRS") return false;
  j = {token, phase == "ready", inputs != "GRIMBO.TMP"};
  return true;
}

bool ParsePlaceJournal(const std::string& text, PlaceJournal& j) {
  std::istringstream in(text);
  std::string head, token, hex;
  // The -1 start and the test for negative values keep a size that could cut a file back wrongly
  // out of the journal.
  long long pending = -1, history = -1;
  if (!std::getline(in, head) || !std::getline(in, token) ||
      (head != kPlaceHead && head != kOlderPlaceHead) || !IsToken(token) ||
      !(in >> pending >> history) || pending < 0 || history < 0)
    return false;
  std::string record;
  if (head == kPlaceHead) {
    // Extraction with >> skips the line end left behind the sizes, where getline would return an
    // empty line. The 53-byte record must show as exactly 106 digits.
    if (!(in >> hex) || hex.size() != 2 * sizeof(CurseRecord) ||
        !std::all_of(hex.begin(), hex.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return false;
    // All digits were checked above, so stoi cannot throw here; "e9" becomes the byte 0xE9 again.
    for (std::size_t i = 0; i < hex.size(); i += 2)
      record += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  j = {token, pending, history, record};
  return true;
}

// "data/GRIMBO.PLC" gives "data/", and a bare "GRIMBO.PLC" gives "./", so the result can always be
// opened as a directory.
std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The order matters: syncing before the rename keeps the final name from pointing at contents not
// yet on the disk, and syncing the directory makes the rename itself last. A failure may leave the
// staging file or, when only the last sync fails, the journal under its final name, which is why
// PlaceRecord unlinks both.
bool WriteJournal(FileOps& files, const std::string& path, const std::string& text,
                  std::string& why) {
  const std::string staging = path + ".new";
  File file = files.Open(staging, FileOps::Mode::kCreate);
  if (!file) return why = StepFailure("open", staging, errno), false;
  if (!file.Write(text.data(), text.size()))
    return why = StepFailure("write", staging, errno), false;
  if (!file.Sync()) return why = StepFailure("fsync", staging, errno), false;
  if (!file.Close()) return why = StepFailure("close", staging, errno), false;
  if (!files.Rename(staging, path)) return why = StepFailure("rename", staging, errno), false;
  if (!files.SyncDir(DirOf(path))) return why = StepFailure("fsync", DirOf(path), errno), false;
  return true;
}

JournalRead ReadJournal(FileOps& files, const std::string& path, std::string& text,
                        std::string& why) {
  if (!FileOps::Exists(path)) return JournalRead::kNone;
  File file = files.Open(path, FileOps::Mode::kRead);
  if (!file) {
    // The file can vanish between the look and the open; that counts as no journal, not as a
    // failure.
    if (errno == ENOENT) return JournalRead::kNone;
    why = StepFailure("open", path, errno);
    return JournalRead::kFailed;
  }
  std::array<char, kMaxJournal> buffer{};
  text.clear();
  for (;;) {
    const long n = file.Read(buffer.data(), buffer.size());
    if (n < 0) {
      why = StepFailure("read", path, errno);
      return JournalRead::kFailed;
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // Checked after each chunk, so a large foreign file is given up early: 512 bytes pass, 513 do
    // not.
    if (text.size() > kMaxJournal) return JournalRead::kGarbled;
  }
  return JournalRead::kFound;
}

StoreResult CommitWithMark(HostServices& host, const StoreMark& mark) {
  const StoreResult result = host.CommitLimits(mark);
  // kStored and kUnsettled go back unchanged; only a reported failure is checked against the
  // stored marks.
  if (result != StoreResult::kFailed) return result;
  std::vector<std::int64_t> stored;
  // The curses of one check share a token, so the record number must match too: marks 0 and 1 say
  // nothing about curse 2.
  return host.ReadMarks(mark.token, stored) &&
                 std::find(stored.begin(), stored.end(), mark.record) != stored.end()
             ? StoreResult::kStored
             : StoreResult::kFailed;
}

}  // namespace grimbo
