// SQL run straight on a file, as another program (or a hand) would: to age
// a base, break it, or read back what a command stored.
#pragma once

#include <cstdint>
#include <string>

namespace grimbo::testing {

/// Runs sql (one or more statements) on the file at path; false, with the
/// failure reported to the test, when it cannot.
bool RawSql(const std::string& path, const std::string& sql);

/// The first column of the first row of sql on the file at path; -1 for no
/// row.
std::int64_t RawNumber(const std::string& path, const std::string& sql);

}  // namespace grimbo::testing
