/*
 * Points the configuration root at a temporary folder, writes values through one registry object,
 * checks the exact bytes of the file, and reads the values back through a second object.
 */
#include "platform/registry.h"
#include "platform/tests/env_guard.h"
#include "platform/tests/temp_dir.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(Registry, KeepsValuesInTheConfigFolderAsIni)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.Set("XDG_CONFIG_HOME", dir.Path().string());

    Registry reg("Orvanta");
    EXPECT_EQ(reg.Path(), dir / "Orvanta" / "registry.ini");
    EXPECT_EQ(reg.GetString("Settings", "LastPort", "none"), "none");
    EXPECT_EQ(reg.GetInt("Settings", "Count", 5), 5);

    ASSERT_TRUE(reg.WriteString("Settings", "LastPort", "COM4"));
    // The lower-case section name must land in the existing [Settings] block, not start a second
    // one.
    ASSERT_TRUE(reg.WriteInt("settings", "Count", -3));
    EXPECT_EQ(test::ReadFile(reg.Path()), "[Settings]\nLastPort=COM4\nCount=-3\n");

    Registry again("Orvanta");
    EXPECT_EQ(again.GetString("SETTINGS", "lastport"), "COM4");
    EXPECT_EQ(again.GetInt("Settings", "Count", 0), -3);
}

}  // namespace
}  // namespace corv
