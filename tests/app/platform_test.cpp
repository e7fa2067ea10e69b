// The platform helpers of the shell: the executable's folder and the bell, on both systems.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/app_test_support.h"
#include "app/platform_files.h"
#include "app/settings_store.h"
#include "app/system_bell.h"

namespace ruvelo {
namespace {

TEST(PlatformFilesTest, ExecutableDirHoldsThisTestProgram) {
    const std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.back() == '/' || dir.back() == '\\') << dir;
    EXPECT_TRUE(FileExists(dir + "app_platform_test") || FileExists(dir + "app_platform_test.exe"))
        << dir;
    EXPECT_EQ(FileNameOf(dir + "ruvelo.ini"), "ruvelo.ini");
}

TEST(PlatformFilesTest, MissingFileIsNoErrorButAFolderIs) {
    testing::TTempDir dir;
    std::string content = "old";
    EXPECT_FALSE(ReadWholeFile(dir.File("absent.ini"), content));
    EXPECT_THROW(ReadWholeFile(dir.Path(), content), ERuveloError);
    const std::string bytes("a\0b\r\n\xFF", 6);
    ReplaceFileAtomically(dir.File("x.ini"), bytes);
    ASSERT_TRUE(ReadWholeFile(dir.File("x.ini"), content));
    EXPECT_EQ(content, bytes);
}

// The settings file's rights win over a save: a read-only file stays as it was and the save
// fails with the file error; a link is written through to its target and stays a link.
TEST(SettingsFileRightsTest, ReadOnlyFilesAreNotReplacedAndLinksAreWrittenThrough) {
    namespace fs = std::filesystem;
    testing::TTempDir dir;
    const std::string old = "[client]\r\ntoken=velho\r\nurl=http://h\r\n";
    struct TCase {
        const char* name;
        fs::perms perms;
        bool saved;
    };
    const TCase cases[] = {
        {"writable", fs::perms::owner_read | fs::perms::owner_write, true},
        {"read-only", fs::perms::owner_read, false},
#ifndef _WIN32
        {"read-only for everyone", fs::perms::owner_read | fs::perms::group_read, false},
        {"group may read too",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
#endif
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".ini");
        { std::ofstream(path, std::ios::binary) << old; }
        fs::permissions(path, c.perms);
        if (c.saved) {
            SaveSettings(path, "novo", "http://h");
            EXPECT_NE(testing::ReadFileBytes(path).find("token=novo"), std::string::npos);
        } else {
            EXPECT_THROW(SaveSettings(path, "novo", "http://h"), ERuveloError);
            EXPECT_EQ(testing::ReadFileBytes(path), old);
        }
        // The owner's rights are what they were.
        const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
        EXPECT_EQ(fs::status(path).permissions() & owner, c.perms & owner);
        fs::permissions(path, fs::perms::owner_all);
    }
#ifndef _WIN32
    const std::string target = dir.File("real.ini");
    { std::ofstream(target, std::ios::binary) << old; }
    fs::create_directory(fs::path(dir.Path()) / "conf");
    fs::create_symlink("../real.ini", fs::path(dir.Path()) / "conf" / "ruvelo.ini");
    const std::string link = (fs::path(dir.Path()) / "conf" / "ruvelo.ini").string();
    SaveSettings(link, "pelo-link", "http://h");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(testing::ReadFileBytes(target).find("token=pelo-link"), std::string::npos);
#endif
}

// A short, valid 8 kHz mono 8-bit WAVE file.
std::string TinyWave() {
    const uint32_t samples = 800;
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string wave = "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16);
    wave += std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000);
    wave += std::string("\x01\x00\x08\x00", 4) + "data" + le32(samples);
    for (uint32_t i = 0; i < samples; ++i) wave += static_cast<char>(i % 16 < 8 ? 0x60 : 0xA0);
    return wave;
}

// The bell never blocks and never fails: without a file, with a file that is no sound, and when a
// second bell interrupts the first.
TEST(SystemBellTest, PlaysWithoutBlockingOrFailing) {
    testing::TTempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        auto bell = NewSystemBell();
        const auto started = std::chrono::steady_clock::now();
        bell->PlayBell();  // no bell.wav
        testing::WriteFileBytes(dir.File("bell.wav"), "RIFF not really a wave");
        bell->PlayBell();
        testing::WriteFileBytes(dir.File("bell.wav"), TinyWave());
        bell->PlayBell();
        bell->PlayBell();  // stops the one still playing
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace ruvelo
