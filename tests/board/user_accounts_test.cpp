// Network accounts: a password is kept only as its Argon2id hash, which is
// not the password, has its own salt and verifies only the password; the
// user base file holds no password in clear, and only its owner may read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "board/password_hash.h"
#include "board/user_base.h"
#include "tests/support/file_bytes.h"
#include "tests/support/raw_sql.h"
#include "tests/support/temp_dir.h"

namespace grimbo {
namespace {

using testing::RawSql;
using testing::TempDir;
using testing::WholeFile;

TEST(PasswordHashTest, AHashIsNotThePasswordAndVerifiesOnlyIt) {
  const std::string hash = HashPassword("correct horse");
  EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  EXPECT_TRUE(VerifyPassword(hash, "correct horse"));
  EXPECT_TRUE(VerifyPasswordEvenly(hash, "correct horse"));
  EXPECT_FALSE(VerifyPasswordEvenly(hash, "correct hors"));
  for (const char* wrong : {"", "correct hors", "correct horse ", "Correct horse"})
    EXPECT_FALSE(VerifyPassword(hash, wrong)) << wrong;
  EXPECT_NE(HashPassword("correct horse"), hash) << "each hash has its own salt";
  EXPECT_FALSE(VerifyPassword("", ""));
  EXPECT_FALSE(VerifyPassword("$argon2id$garbage", "correct horse"));
}

TEST(PasswordHashTest, TheDecoyIsAWholeHashAtTheCostsOfEveryOther) {
  // A decoy that failed to parse would answer at once: an unknown name told apart.
  EXPECT_TRUE(VerifyPassword(kDecoyHash, kDecoyText));
  // Verified against the decoy, no hash still matches nothing, not even its text.
  EXPECT_FALSE(VerifyPasswordEvenly("", kDecoyText));
  EXPECT_FALSE(VerifyPasswordEvenly("", ""));
  const std::string real = HashPassword("correct horse");
  EXPECT_EQ(std::string(kDecoyHash).substr(0, kDecoyHash.find('$', 20)),
            real.substr(0, real.find('$', 20)))
      << "the same algorithm, version, memory and passes";
}

TEST(UserAccountsTest, StoredHashesAndKeysAreThereAndNoPasswordInClear) {
  TempDir dir;
  {
    UserBase users(dir.path(), true);
    StoredUser zed;
    zed.record.name = "Zed";
    ASSERT_TRUE(users.Add(zed));
    EXPECT_EQ(users.PasswordHash("Zed"), "") << "a user made by user add has no password";
    ASSERT_TRUE(users.SetPasswordHash("zed", HashPassword("swordfish-77")));
    EXPECT_TRUE(VerifyPassword(users.PasswordHash("ZED"), "swordfish-77"));
    EXPECT_FALSE(users.SetPasswordHash("Nobody", "x"));

    StoredUser amy;
    amy.record.name = "Amy";
    ASSERT_TRUE(users.AddWithPassword(amy, HashPassword("tulips-and-pins")));
    EXPECT_FALSE(users.AddWithPassword(amy, HashPassword("other")));
    EXPECT_TRUE(VerifyPassword(users.PasswordHash("Amy"), "tulips-and-pins"));

    ASSERT_TRUE(users.AddSshKey("Amy", "ssh-ed25519 AAAAone amy@home"));
    ASSERT_TRUE(users.AddSshKey("Amy", "ssh-ed25519 AAAAtwo"));
    EXPECT_EQ(users.SshKeys("amy"),
              (std::vector<std::string>{"ssh-ed25519 AAAAone amy@home", "ssh-ed25519 AAAAtwo"}));
    EXPECT_TRUE(users.SshKeys("Zed").empty());
    EXPECT_FALSE(users.AddSshKey("Nobody", "ssh-ed25519 AAAA"));
  }
  struct stat st {};
  ASSERT_EQ(stat((dir / kUserBaseFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const char* end : {"", "-wal"}) {
    const std::string bytes = WholeFile(dir / kUserBaseFile + end);
    EXPECT_EQ(bytes.find("swordfish-77"), std::string::npos) << end;
    EXPECT_EQ(bytes.find("tulips-and-pins"), std::string::npos) << end;
  }
}

// A failure after the user is written (a trigger in the file refuses the
// password) takes the user back too: never a user who cannot log on.
TEST(UserAccountsTest, APasswordThatCannotBeStoredLeavesNoUser) {
  TempDir dir;
  UserBase users(dir.path(), true);
  RawSql(
      dir / kUserBaseFile,
      "CREATE TRIGGER refuse BEFORE INSERT ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END");
  StoredUser amy;
  amy.record.name = "Amy";
  EXPECT_THROW(users.AddWithPassword(amy, "hash"), UserBaseError);
  EXPECT_FALSE(users.Find("Amy"));
  RawSql(dir / kUserBaseFile, "DROP TRIGGER refuse");
  EXPECT_TRUE(users.AddWithPassword(amy, "hash"));
  EXPECT_EQ(users.PasswordHash("Amy"), "hash");
}

}  // namespace
}  // namespace grimbo
