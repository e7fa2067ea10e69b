// The five API operations against nginx and a capturing listener: records, the success rule,
// the exchange log and the exception that names it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "api/nginx_server.h"
#include "api/ruvelo_api.h"
#include "core/environment.h"

namespace ruvelo {
namespace {

using namespace std::chrono;

// Clock that returns the instant it was built with. SetUp installs one at 2024-12-23 14:05:09, so
// every exchange log these tests provoke is named "091423122024.txt", or gets a suffix when that
// name is taken.
class TFixedClock final : public IClock {
public:
    explicit TFixedClock(TDateTime now) : FNow(now) {}
    TDateTime Now() const override { return FNow; }

private:
    TDateTime FNow;
};

// Adds the hours, minutes and seconds to the day count of the calendar date. For example, At(2024,
// 12, 23, 14, 5, 9) is 14:05:09 on that day.
TDateTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return TDateTime(sys_days(year_month_day(year(y), month(mo), day(d))) + hours(h) + minutes(mi) +
                     seconds(s));
}

// Reads in binary mode so the CRLF line ends of the exchange log reach the comparisons byte for
// byte. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Shares one nginx among all cases through TNginxSuite; each case still gets its own log folder
// and clock.
class RuveloApiTest : public test::TNginxSuite {
protected:
    void SetUp() override {
        // The random name keeps parallel runs apart. The two nested levels make the log writer
        // create missing parents, and let the success tests check that no folder appears at all.
        FLogs = std::filesystem::temp_directory_path() /
                ("ruvelo-api-logs-" + std::to_string(std::random_device()())) / "nested" / "logs";
        TRuveloApi::SetLogFolder(FLogs);
        TRuveloApi::SetClock(std::make_shared<TFixedClock>(At(2024, 12, 23, 14, 5, 9)));
        // A token that must never appear in a log; the tests search the dumps for it.
        TEnvironment::Instance().SetToken("token-que-nao-aparece");
    }
    void TearDown() override {
        std::error_code ignored;
        // Goes two levels up from FLogs to remove the whole random tree made for this case.
        std::filesystem::remove_all(FLogs.parent_path().parent_path(), ignored);
        TRuveloApi::SetClock(nullptr);
    }
    static void UseBase(const std::string& base) { TEnvironment::Instance().SetUrl(base); }

    // The operation's exception message, or "" when it did not throw EApiException.
    template <typename F>
    static std::string ApiFailure(F operation) {
        try {
            operation();
        } catch (const EApiException& e) {
            return e.what();
        }
        // Reached only when the operation returned normally. Any exception other than
        // EApiException, such as EJsonError, escapes to the test.
        return {};
    }

    std::filesystem::path FLogs;
};

TEST_F(RuveloApiTest, LogFileNameIsSecondsHourDayMonthYear) {
    // The layout is seconds, hour, day, month, year, each zero padded. The second case gives 59,
    // 00, 02, 01, 2025.
    EXPECT_EQ(TRuveloApi::LogFileName(At(2024, 12, 23, 14, 5, 9)), "091423122024.txt");
    EXPECT_EQ(TRuveloApi::LogFileName(At(2025, 1, 2, 0, 59, 59)), "590002012025.txt");
}

// Fixture routes under /api answer 200, over plain HTTP first and then over HTTPS.
TEST_F(RuveloApiTest, OperationsReturnFilledRecordsOn200) {
    UseBase(Server().Http("/api"));
    const auto config = TRuveloApi::GetPrintingConfiguration();
    EXPECT_TRUE(config->printing_configuration.printing_service_enabled);
    EXPECT_EQ(config->printing_configuration.indoor_num_copies, 2);
    TPrintingGroupItem group;
    ASSERT_TRUE(config->FindPrintingGroup(3, group));
    EXPECT_EQ(group.printer_path, "RAW:Cozinha");
    EXPECT_EQ(group.columns, 48);

    UseBase(Server().Https("/api"));
    const auto orders = NewRuveloApi()->GetNewOrders();
    ASSERT_EQ(orders->orders.Count(), 1);
    EXPECT_EQ(orders->orders.Items(0).id, 42);
    const auto queue = TRuveloApi::GetPrintQueue();
    ASSERT_EQ(queue->orders.Count(), 1);
    EXPECT_EQ(queue->orders.Items(0).documents.Items(0).document, "eA==");
    TRuveloApi::RequestPrint(42);
    TRuveloApi::AcceptOrder(42);
    // A successful call writes no log, so the nested log folder is never created.
    EXPECT_FALSE(std::filesystem::exists(FLogs));
}

TEST_F(RuveloApiTest, Status201Or204FailsWithAnExchangeLog) {
    // The API treats 201 and 204 as failures, although the transport counts them as success.
    for (const char* base : {"/c201", "/c204"}) {
        UseBase(Server().Http(base));
        const int code = std::string(base) == "/c201" ? 201 : 204;
        const std::string message = ApiFailure([] { TRuveloApi::AcceptOrder(7); });
        const std::filesystem::path log = FLogs / "091423122024.txt";
        EXPECT_EQ(message, Format("Http Code: %d Msg: File %s", code, log.string().c_str()));
        const std::string dump = ReadFile(log);
        EXPECT_EQ(dump.rfind("Command..: POST\r\nURL......: " + Server().Http(base) +
                                 "/orders/7/accept\r\nHTTP Code: " + std::to_string(code) + "\r\n",
                             0),
                  0u)
            << dump;
        // The Authorization line is logged with its name only.
        EXPECT_NE(dump.find("\r\nAuthorization:\r\n"), std::string::npos);
        EXPECT_EQ(dump.find("token-que-nao-aparece"), std::string::npos);
        EXPECT_EQ(dump.substr(dump.size() - 2), "\r\n");
        // Removing the log lets the next round reuse the plain name instead of getting the "-1"
        // suffix.
        std::filesystem::remove(log);
    }
    UseBase(Server().Http("/c201"));
    // A GET operation fails on 201 as well.
    EXPECT_NE(ApiFailure([] { TRuveloApi::GetNewOrders(); }), "");
}

// Port 1 refuses the connection, which reads as code 500 with empty reason and body. The dump
// still holds the request line that was prepared.
TEST_F(RuveloApiTest, UnreachableHostFailsWith500AndAnEmptyReason) {
    UseBase("http://127.0.0.1:1");
    const std::string message = ApiFailure([] { TRuveloApi::RequestPrint(3); });
    EXPECT_EQ(message.rfind("Http Code: 500 Msg: File ", 0), 0u) << message;
    const std::string dump = ReadFile(FLogs / "091423122024.txt");
    EXPECT_NE(dump.find("HTTP Code: 500\r\nReturn...: \r\nDocument.: \r\n"), std::string::npos);
    EXPECT_NE(dump.find("POST /orders/3/request-print HTTP/1.0\r\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("token-que-nao-aparece"), std::string::npos) << dump;
}

// Both failures fall in the same fixed second. The second log takes the "-1" suffix and the first
// is left as written.
TEST_F(RuveloApiTest, LaterFailureInTheSameSecondKeepsTheEarlierLog) {
    UseBase(Server().Http("/c201"));
    EXPECT_NE(ApiFailure([] { TRuveloApi::AcceptOrder(1); }), "");
    UseBase(Server().Http("/c204"));
    const std::string second = ApiFailure([] { TRuveloApi::AcceptOrder(2); });
    EXPECT_NE(second.find("091423122024-1.txt"), std::string::npos) << second;
    EXPECT_NE(ReadFile(FLogs / "091423122024.txt").find("HTTP Code: 201"), std::string::npos);
    EXPECT_NE(ReadFile(FLogs / "091423122024-1.txt").find("HTTP Code: 204"), std::string::npos);
}

// An empty body parses to default values. A JSON parse error throws EJsonError before any log is
// written.
TEST_F(RuveloApiTest, EmptyBodyGivesDefaultsAndMalformedJsonWritesNoLog) {
    UseBase(Server().Http("/empty"));
    const auto config = TRuveloApi::GetPrintingConfiguration();
    EXPECT_FALSE(config->printing_configuration.printing_service_enabled);
    EXPECT_EQ(config->printing_groups.Count(), 0);
    UseBase(Server().Http("/bad"));
    EXPECT_THROW(TRuveloApi::GetPrintQueue(), EJsonError);
    EXPECT_FALSE(std::filesystem::exists(FLogs));
}

TEST_F(RuveloApiTest, UnwritableLogFolderRaisesTheFileError) {
    std::filesystem::create_directories(FLogs.parent_path());
    // A regular file in place of the logs folder makes writing the log fail.
    std::ofstream(FLogs) << "a file where the folder should be";
    UseBase(Server().Http("/c201"));
    try {
        TRuveloApi::AcceptOrder(1);
        FAIL() << "no exception";
    } catch (const EApiException& e) {
        FAIL() << e.what();
    } catch (const ERuveloError& e) {
        EXPECT_NE(std::string(e.what()).find("logs"), std::string::npos) << e.what();
    }
}

TEST_F(RuveloApiTest, LogFolderDefaultsToLogsBesideTheExecutable) {
    // An empty path restores the default folder.
    TRuveloApi::SetLogFolder({});
    const std::filesystem::path folder = TRuveloApi::LogFolder();
    EXPECT_EQ(folder.filename(), "logs");
    bool besideTheTest = false;
    // The parent folder must contain an entry whose stem is api_operations_test, the name this
    // check expects of the running test binary.
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path())) {
        besideTheTest |= entry.path().stem() == "api_operations_test";
    }
    EXPECT_TRUE(besideTheTest) << folder.string();
}

}  // namespace
}  // namespace ruvelo
