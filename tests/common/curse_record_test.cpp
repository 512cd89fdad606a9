// CurseRecord: the 53 bytes of a record.
#include "common/curse_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_bytes.h"

namespace grimbo {
namespace {

// Checks the 53-byte layout by offset: the victim's name from 0 with its zero at 25 at the latest,
// the curser's from 26 with its zero by 51, and the body part in byte 52.
TEST(CurseRecordTest, NamesAreCutTo25AndFieldsZeroFilled) {
  const CurseRecord r = MakeCurseRecord(std::string(25, 'v'), std::string(200, 'c'), 2);
  const std::string bytes = testing::RecordBytes(r);
  EXPECT_EQ(bytes.substr(0, 25), std::string(25, 'v'));
  EXPECT_EQ(bytes[25], '\0');
  EXPECT_EQ(FieldText(r.curser), std::string(25, 'c'));
  EXPECT_EQ(bytes[51], '\0');
  EXPECT_EQ(bytes[52], 2);
  const CurseRecord s = MakeCurseRecord("ab", "", 0);
  for (int i = 2; i < 26; ++i) EXPECT_EQ(s.victim[i], '\0');
}

}  // namespace
}  // namespace grimbo
