// The activity log's daily files: name, CR LF line ends, and the pruning of old days.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/activity_log_file.h"
#include "app/app_test_support.h"

namespace ruvelo {
namespace {

using testing::MakeTime;
using testing::ReadFileBytes;
using testing::TTempDir;
using testing::WriteFileBytes;

TEST(ActivityLogFileTest, LinesGoToTheFileOfTheirDayWithCrLf) {
    TTempDir dir;
    TActivityLogFile file(dir.File("logs"));  // created at the first line
    ASSERT_TRUE(file.Append(MakeTime(2025, 2, 3, 23, 59, 59), "03/02/2025 23:59:59 - a"));
    ASSERT_TRUE(file.Append(MakeTime(2025, 2, 3, 23, 59, 59), "03/02/2025 23:59:59 - b\nc\r\nd"));
    ASSERT_TRUE(file.Append(MakeTime(2025, 2, 4, 0, 0, 0), "04/02/2025 00:00:00 - ç"));
    EXPECT_EQ(ReadFileBytes(dir.File("logs/atividade-20250203.txt")),
              "03/02/2025 23:59:59 - a\r\n03/02/2025 23:59:59 - b\r\nc\r\nd\r\n");
    EXPECT_EQ(ReadFileBytes(dir.File("logs/atividade-20250204.txt")),
              "04/02/2025 00:00:00 - \xC3\xA7\r\n");
}

TEST(ActivityLogFileTest, KeepsThirtyDaysAndLeavesOtherFilesAlone) {
    TTempDir dir;
    const char* names[] = {"atividade-20250110.txt",
                           "atividade-20250111.txt",
                           "atividade-20241231.txt",
                           "atividade-2025011.txt",
                           "atividade-20251399.txt",
                           "091423122024.txt",
                           "estado.json"};
    for (const char* name : names) WriteFileBytes(dir.File(name), "x");
    TActivityLogFile file(dir.Path());
    // 10 February: the files of 11 January and later stay, older days go.
    ASSERT_TRUE(file.Append(MakeTime(2025, 2, 10, 8, 0, 0), "line"));
    for (const char* name : names) {
        const bool expectGone = std::string(name) == "atividade-20250110.txt" ||
                                std::string(name) == "atividade-20241231.txt";
        EXPECT_EQ(std::filesystem::exists(dir.File(name)), !expectGone) << name;
    }
    // A service running across midnight prunes again with the new day's first line.
    WriteFileBytes(dir.File("atividade-20250111.txt"), "x");
    ASSERT_TRUE(file.Append(MakeTime(2025, 2, 11, 0, 0, 1), "line"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("atividade-20250111.txt")));
}

TEST(ActivityLogFileTest, AnUnwritableFolderReportsFalseWithoutThrowing) {
    TTempDir dir;
    WriteFileBytes(dir.File("plain"), "x");
    TActivityLogFile file(dir.File("plain"));  // a file where the folder should be
    EXPECT_FALSE(file.Append(MakeTime(2025, 2, 3, 9, 0, 0), "line"));
}

}  // namespace
}  // namespace ruvelo
