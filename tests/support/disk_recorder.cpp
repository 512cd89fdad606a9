// The operations of a run as seen from the directory, and the crash states
// of each model.
#include "tests/support/disk_recorder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "tests/support/file_bytes.h"

namespace grimbo::testing {
namespace {

/// The last write torn halfway: the first half of what changed is new.
std::string Torn(const std::string& before, const std::string& after) {
  const std::size_t common = std::min(before.size(), after.size());
  std::size_t first = 0;
  while (first < common && before[first] == after[first]) ++first;
  const std::size_t end = std::max(before.size(), after.size());
  // The cut is halfway between the first changed byte and the longer end. "abcdef" becoming
  // "abXYZW" differs from 2 on, is cut at 4 and gives "abXYef"; "aaaa" growing to "aaaabbbb" gives
  // "aaaabb".
  const std::size_t cut = first + (end - first) / 2;
  std::string torn = after.substr(0, std::min(cut, after.size()));
  // Old bytes fill up only to the new length, so a file that shrank to below the cut comes out as
  // its new content.
  if (before.size() > cut && after.size() > cut) torn += before.substr(cut, after.size() - cut);
  return torn;
}

}  // namespace

const char* ModelName(CrashModel model) {
  switch (model) {
    case CrashModel::kKill: return "process kill";
    case CrashModel::kOrdered: return "ordered journal";
    case CrashModel::kWeak: return "weak file system";
    case CrashModel::kPosix: return "POSIX minimum";
  }
  return "?";
}

DiskRecorder::DiskRecorder(std::string dir, std::function<bool(const std::string&)> recorded)
    : dir_(std::move(dir)), recorded_(std::move(recorded)) {}

std::size_t DiskRecorder::Look() {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir_.c_str()), closedir);
  if (!d) throw std::runtime_error("the recorded directory is gone: " + dir_);
  std::map<std::string, int> names;
  std::map<int, std::string> bytes;
  std::map<ino_t, int> ids;
  while (const dirent* entry = readdir(d.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !recorded_(name)) continue;
    struct stat st {};
    const std::string path = dir_ + "/" + name;
    // A file may vanish between the listing and this call; it is then passed over, as is anything
    // but a regular file.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // An inode no name held at the last look is a new file, whatever its number.
    const auto known = ids_.find(st.st_ino);
    // The id follows the inode, so a renamed file keeps its id and its history of contents.
    const int id = known != ids_.end() ? known->second : next_id_++;
    ids[st.st_ino] = id;
    names[name] = id;
    bytes[id] = WholeFile(path);
  }
  // The first look is the starting state and records no operation.
  if (!looked_) {
    looked_ = true;
    start_names_ = names_ = names;
    start_bytes_ = bytes_ = bytes;
    ids_ = ids;
    return 0;
  }
  Op name_op{Op::kName, -1, {}, {}, {}};
  std::set<std::string> all;
  for (const auto& [name, id] : names_) all.insert(name);
  for (const auto& [name, id] : names) all.insert(name);
  for (const std::string& name : all) {
    const auto was = names_.find(name);
    const auto is = names.find(name);
    const int before = was == names_.end() ? -1 : was->second;
    const int after = is == names.end() ? -1 : is->second;
    // All name changes of one look form a single operation. If A.new with id 5 is renamed over A
    // with id 2, it holds A to 5 and A.new to -1, so a crash state has both changes or neither.
    if (before != after) name_op.names.emplace_back(name, after);
  }
  for (const auto& [id, content] : bytes)
    if (!bytes_.count(id)) name_op.made.push_back(id);
  // Goes in before the data, so a file is made before its bytes appear.
  if (!name_op.names.empty()) ops_.push_back(std::move(name_op));
  for (const auto& [id, content] : bytes) {
    const auto was = bytes_.find(id);
    // A new file that is still empty gets no data operation.
    if (was == bytes_.end() ? !content.empty() : was->second != content)
      ops_.push_back(Op{Op::kData, id, content, {}, {}});
  }
  names_ = std::move(names);
  for (auto& [id, content] : bytes) bytes_[id] = std::move(content);
  ids_ = std::move(ids);
  // The number of operations so far is the point that States takes to stop there.
  return ops_.size();
}

void DiskRecorder::Synced(std::string_view path) {
  // A trailing slash would leave the file name empty.
  std::string trimmed(path);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::error_code ignored;
  if (std::filesystem::is_directory(trimmed, ignored)) {
    ops_.push_back(Op{Op::kSyncDir, -1, {}, {}, {}});
    return;
  }
  const std::string name = std::filesystem::path(trimmed).filename().string();
  // The name is looked up as of the last Look, so a file that appeared since must be seen by
  // another Look before its sync can be recorded.
  if (const auto at = names_.find(name); at != names_.end())
    ops_.push_back(Op{Op::kSync, at->second, {}, {}, {}});
}

std::vector<DiskState> DiskRecorder::States(std::size_t point, CrashModel model, std::size_t limit,
                                            std::mt19937& random) const {
  // live and bytes are what a running process sees, durable and synced what is sure to survive.
  // pending holds the name operations between durable and live.
  std::map<std::string, int> live = start_names_, durable = start_names_;
  std::map<int, std::string> bytes = start_bytes_, synced = start_bytes_;
  std::map<int, std::vector<std::string>> versions;  // since the last sync
  struct Pending {
    const Op* op;
    bool forced;
  };
  std::vector<Pending> pending;
  auto apply = [](const Op& op, std::map<std::string, int>& names) {
    for (const auto& [name, id] : op.names) {
      if (id < 0)
        names.erase(name);
      else
        names[name] = id;
    }
  };
  for (std::size_t i = 0; i < point && i < ops_.size(); ++i) {
    const Op& op = ops_[i];
    switch (op.kind) {
      case Op::kName:
        apply(op, live);
        pending.push_back({&op, false});
        break;
      case Op::kData:
        bytes[op.file] = op.bytes;
        versions[op.file].push_back(op.bytes);
        break;
      case Op::kSync:
        // After a sync only the current content is possible, so the earlier versions are dropped.
        synced[op.file] = bytes[op.file];
        versions.erase(op.file);
        // In this model syncing a new file also secures the operation that made its name, but no
        // other. Under kPosix only a sync of the directory secures names.
        if (model == CrashModel::kWeak)
          for (Pending& p : pending)
            if (std::count(p.op->made.begin(), p.op->made.end(), op.file) > 0) p.forced = true;
        // With an ordered journal one sync commits all name changes made before it.
        if (model == CrashModel::kOrdered) {
          durable = live;
          pending.clear();
        }
        break;
      case Op::kSyncDir:
        durable = live;
        pending.clear();
        break;
    }
  }
  auto state_of = [](const std::map<std::string, int>& names,
                     const std::function<const std::string&(int)>& content) {
    DiskState state;
    for (const auto& [name, id] : names) state[name] = content(id);
    return state;
  };
  // A killed process loses nothing the kernel already has, so there is just one state. bytes[id]
  // yields an empty string for a file never written.
  if (model == CrashModel::kKill)
    return {state_of(live, [&](int id) -> const std::string& { return bytes[id]; })};

  // The name tables a crash may leave.
  std::vector<std::map<std::string, int>> tables;
  if (model == CrashModel::kOrdered) {
    // Name changes reach the disk in order here, so three pending ones give four tables: none, the
    // first, the first two, all.
    std::map<std::string, int> names = durable;
    tables.push_back(names);
    for (const Pending& p : pending) {
      apply(*p.op, names);
      tables.push_back(names);
    }
  } else {
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < pending.size(); ++i)
      if (!pending[i].forced) free.push_back(i);
    // Any subset of the free operations may have survived. Three of them give 8 tables if limit
    // allows, otherwise limit random subsets are drawn. The test for 20 comes first and keeps the
    // shift small.
    const bool every = free.size() < 20 && (std::size_t{1} << free.size()) <= limit;
    const std::size_t count = every ? std::size_t{1} << free.size() : limit;
    std::set<std::vector<bool>> seen;
    for (std::size_t n = 0; n < count; ++n) {
      std::vector<bool> kept(pending.size());
      for (std::size_t i = 0; i < pending.size(); ++i) kept[i] = pending[i].forced;
      for (std::size_t j = 0; j < free.size(); ++j)
        kept[free[j]] = every ? ((n >> j) & 1) != 0 : (random() & 1) != 0;
      if (!seen.insert(kept).second) continue;
      // The kept operations are applied in their recorded order, so the later of two changes to a
      // name wins.
      std::map<std::string, int> names = durable;
      for (std::size_t i = 0; i < pending.size(); ++i)
        if (kept[i]) apply(*pending[i].op, names);
      tables.push_back(std::move(names));
    }
  }

  // The bytes each file may hold.
  std::map<int, std::vector<std::string>> options;
  for (const auto& [id, content] : bytes) {
    std::vector<std::string>& o = options[id];
    // The synced content goes in first because o[0] serves below as the state before a single
    // unsynced write. The sort afterwards ends that meaning.
    o.push_back(synced.count(id) ? synced.at(id) : std::string());
    const auto v = versions.find(id);
    if (v != versions.end() && !v->second.empty()) {
      for (const std::string& version : v->second) o.push_back(version);
      const std::string& last = v->second.back();
      const std::string& before = v->second.size() > 1 ? v->second[v->second.size() - 2] : o[0];
      o.push_back(Torn(before, last));
    }
    std::sort(o.begin(), o.end());
    o.erase(std::unique(o.begin(), o.end()), o.end());
  }
  std::vector<int> varied;
  // Kept as a double, since the product of many options could overflow an integer.
  double total = static_cast<double>(tables.size());
  for (const auto& [id, o] : options)
    if (o.size() > 1) {
      varied.push_back(id);
      total *= static_cast<double>(o.size());
    }
  const bool every = total <= static_cast<double>(limit);
  const std::size_t count = every ? static_cast<std::size_t>(total) : limit;
  std::set<DiskState> states;
  for (std::size_t n = 0; n < count; ++n) {
    // When every combination fits, n is read as a number with mixed digits. With 2 tables and
    // files of 3 and 2 options there are 12; n = 7 picks table 1, then option 0, then option 1.
    std::size_t rest = n;
    auto pick = [&](std::size_t size) {
      if (!every) return static_cast<std::size_t>(random() % size);
      const std::size_t digit = rest % size;
      rest /= size;
      return digit;
    };
    const std::map<std::string, int>& names = tables[pick(tables.size())];
    std::map<int, std::size_t> chosen;
    for (const int id : varied) chosen[id] = pick(options.at(id).size());
    static const std::string kEmpty;  // a file made and never written
    states.insert(state_of(names, [&](int id) -> const std::string& {
      const auto o = options.find(id);
      if (o == options.end()) return kEmpty;
      const auto c = chosen.find(id);
      return o->second[c == chosen.end() ? 0 : c->second];
    }));
  }
  // The set has dropped equal states, so fewer than count may come back.
  return {states.begin(), states.end()};
}

// Removes nothing, so dir should be new or empty; a file left from another state would mix into
// this one.
void WriteState(const std::string& dir, const DiskState& state) {
  std::filesystem::create_directories(dir);
  for (const auto& [name, content] : state)
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
}

}  // namespace grimbo::testing
