// The settings file holds the client token: on POSIX only its owner may read it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/app_test_support.h"
#include "app/settings_store.h"

namespace ruvelo {
namespace {

TEST(SettingsFileModeTest, CreatedAndRewrittenFilesAreOwnerOnly) {
    testing::TTempDir dir;
    const std::string path = dir.File("ruvelo.ini");
    SaveSettings(path, "secret", "https://h");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    chmod(path.c_str(), 0644);  // an older, world-readable file is tightened at the next save
    SaveSettings(path, "secret2", "https://h");
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ruvelo
