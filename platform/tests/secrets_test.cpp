/*
 * Checks a store of secrets kept in an INI file: the file and its folder come out private, values
 * survive the round trip, a file with wider access is narrowed, and a symbolic link is refused for
 * reading and writing alike.
 */
#include "platform/secrets.h"
#include "platform/tests/env_guard.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corv {
namespace {

// Uses lstat, so a link would report its own mode, not its target's; a missing path leaves the
// zeroed structure and gives 0.
mode_t ModeOf(const std::filesystem::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(SecretStore, CreatesThePrivateFileAndReadsBack)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.Set("XDG_CONFIG_HOME", (dir / "config").string());
    SecretStore store = SecretStore::ForProgram("Orvanta");
    EXPECT_EQ(store.Path(), dir / "config" / "Orvanta" / "secrets.ini");
    EXPECT_FALSE(store.Get("Database", "Key"));

    // The value itself holds an equals sign, so reading must split the line at the first one only.
    ASSERT_TRUE(store.Set("Database", "Key", "s3cr=t"));
    ASSERT_TRUE(store.Set("Apn", "Password", "pw"));
    EXPECT_EQ(ModeOf(store.Path()), 0600u);
    EXPECT_EQ(ModeOf(store.Path().parent_path()), 0700u);
    EXPECT_EQ(store.Get("database", "key"), "s3cr=t");
    EXPECT_EQ(store.Get("Apn", "Password"), "pw");
}

TEST(SecretStore, NarrowsAWiderModeAndRefusesWhatIsNotAPlainFile)
{
    test::TempDir dir;
    auto file = dir / "secrets.ini";
    test::WriteFile(file, "[S]\nK=v\n");
    ::chmod(file.c_str(), 0644);
    SecretStore store(file);
    EXPECT_EQ(store.Get("S", "K"), "v");
    EXPECT_EQ(ModeOf(file), 0600u);

    ::chmod(file.c_str(), 0666);
    ASSERT_TRUE(store.Set("S", "K", "w"));
    EXPECT_EQ(ModeOf(file), 0600u) << "the rewrite keeps the narrowed mode";

    auto link = dir / "link.ini";
    std::filesystem::create_symlink(file, link);
    SecretStore viaLink(link);
    EXPECT_FALSE(viaLink.CheckFile());
    EXPECT_FALSE(viaLink.Get("S", "K"));
    EXPECT_FALSE(viaLink.Set("S", "K", "x"));
    // The refused write through the link left the target's value alone.
    EXPECT_EQ(store.Get("S", "K"), "w");
}

}  // namespace
}  // namespace corv
