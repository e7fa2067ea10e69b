// The print history: what the workflow records for every document, and the folder that keeps it
// (atomic entries, the 500 / 30-day limits, corrupt entries skipped, IDs that cannot escape it).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_platform.h"
#include "posprinter/pos_printer.h"
#include "workflow/esc_pos_printer.h"
#include "workflow/print_history.h"
#include "workflow/workflow.h"

namespace ruvelo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::FakeClock;
using testing::FakePlatform;

// Each fixture gets a fresh folder under temp, named by two random numbers. create_directories
// throws if the folder cannot be made.
fs::path TempFolder(const std::string& stem) {
    std::random_device random;
    const fs::path dir =
        fs::temp_directory_path() /
        ("ruvelo-" + stem + "-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir);
    return dir;
}

// Starts from midnight of the given date, built through sys_days, and adds the hour, minute and
// second as durations.
TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    return TDateTime(sys_days(std::chrono::year(year) / month / day)) + hours(hour) +
           minutes(minute) + seconds(second);
}

class PrintHistoryTest : public ::testing::Test {
protected:
    // Removes the fixture's whole temp folder, the history subfolder included.
    void TearDown() override { fs::remove_all(FDir); }

    // Fills every field with a fixed, non-default value except the order and the time. This lets
    // the tests check that each field round-trips.
    TPrintRecord Sample(int order, TDateTime time) const {
        TPrintRecord r;
        r.OrderId = order;
        r.PrintingGroupId = 2;
        r.Port = "TCP:127.0.0.1:9100";
        r.Columns = 42;
        r.Time = time;
        r.Copies = 2;
        r.Printed = true;
        r.Result = "impresso";
        r.Bytes = std::string("\x1B\x33\x05\x00\xFF\n\x1D\x56\x00", 9);  // any byte, NUL too
        return r;
    }

    // FDir is declared before FLog and FHistory. Members are initialised in declaration order, so
    // the folder exists, and FLog too, by the time FHistory is built from them.
    fs::path FDir = TempFolder("history");
    std::vector<std::string> FLog;
    // The history lives in a "historico" subfolder of the temp folder, and its log lines go to
    // FLog.
    TPrintHistory FHistory{FDir / "historico", [this](const std::string& l) { FLog.push_back(l); }};
};

TEST_F(PrintHistoryTest, RecordsReadBackWholeWithIdsThatSortByTime) {
    const TDateTime t = At(2026, 12, 15, 10, 42, 33);
    FHistory.Record(Sample(42, t));
    FHistory.Record(Sample(42, t));  // the same second and order: a second ID, nothing replaced
    FHistory.Record(Sample(7, t + 1s));

    // List returns the entries in ID order, which here is also time order.
    const std::vector<TPrintRecord> all = FHistory.List();
    ASSERT_EQ(all.size(), 3u);
    // Worked: the ID is the record time as yyyymmdd-hhmmss followed by the order, so 2026-12-15
    // 10:42:33 for order 42 gives "20261215-104233-42". A second record for the same second and
    // order gets "-2" added instead of replacing the first.
    EXPECT_EQ(all[0].Id, "20261215-104233-42");
    EXPECT_EQ(all[1].Id, "20261215-104233-42-2");
    EXPECT_EQ(all[2].Id, "20261215-104234-7");
    const TPrintRecord expected = Sample(42, t);
    // The bytes, NUL and 0xFF included, come back unchanged from the stored entry.
    EXPECT_EQ(all[0].Bytes, expected.Bytes);
    EXPECT_EQ(all[0].Port, expected.Port);
    EXPECT_EQ(all[0].Columns, 42);
    EXPECT_EQ(all[0].Copies, 2);
    EXPECT_EQ(all[0].PrintingGroupId, 2);
    EXPECT_TRUE(all[0].Printed);
    EXPECT_EQ(all[0].Result, "impresso");
    EXPECT_EQ(all[0].Time, t);
    // FormatHistoryTime renders the time as "YYYY-MM-DD hh:mm:ss".
    EXPECT_EQ(FormatHistoryTime(all[0].Time), "2026-12-15 10:42:33");

    ASSERT_TRUE(FHistory.Find("20261215-104234-7").has_value());
    EXPECT_FALSE(FHistory.Find("20261215-104234-8").has_value());
    // Every file left in the folder must end in .json, so nothing written while storing an entry
    // stays behind.
    for (const auto& entry : fs::directory_iterator(FDir / "historico")) {
        EXPECT_EQ(entry.path().extension(), ".json") << "no temporary file stays behind";
    }
    // Storing and reading valid entries logs nothing.
    EXPECT_TRUE(FLog.empty());
}

TEST_F(PrintHistoryTest, KeepsTheNewest500OfTheLast30Days) {
    const TDateTime now = At(2026, 12, 15, 12, 0, 0);
    FHistory.Record(Sample(1, now - std::chrono::days(31)));  // gone at the next record
    FHistory.Record(Sample(2, now - std::chrono::days(29)));
    // Worked: kMaxEntries records one minute apart, ending one minute before now, plus the
    // 29-day-old one make kMaxEntries + 1 entries inside 30 days. Only kMaxEntries may stay.
    for (int i = 0; i < TPrintHistory::kMaxEntries; ++i) {
        FHistory.Record(
            Sample(1000 + i, now - std::chrono::minutes(TPrintHistory::kMaxEntries - i)));
    }
    const std::vector<TPrintRecord> all = FHistory.List();
    ASSERT_EQ(all.size(), static_cast<size_t>(TPrintHistory::kMaxEntries));
    EXPECT_EQ(all.front().OrderId, 1000);  // the 29-day-old one went to make room
    // The newest record is last in the list.
    EXPECT_EQ(all.back().OrderId, 1000 + TPrintHistory::kMaxEntries - 1);
}

TEST_F(PrintHistoryTest, CorruptEntriesAreSkippedWithALogLineAndForeignFilesLeftAlone) {
    const TDateTime t = At(2026, 12, 15, 10, 0, 0);
    FHistory.Record(Sample(1, t));
    FHistory.Record(Sample(2, t + 1s));
    const fs::path folder = FDir / "historico";
    // A truncated JSON entry, which cannot be parsed.
    std::ofstream(folder / "20261215-100002-3.json") << "{\"id\": \"20261215-100002-3\", \"ord";
    // Parsable JSON whose id is a number, the wrong shape for an entry.
    std::ofstream(folder / "20261215-100003-4.json") << "{\"id\": 5}";
    // A file that is not an entry. List must neither read it nor log it.
    std::ofstream(folder / "leia-me.txt") << "not an entry";

    const std::vector<TPrintRecord> all = FHistory.List();
    // Both broken entries are skipped with one log line each. The .txt file adds no line.
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(FLog.size(), 2u);
    // The log line names the skipped file, followed by the reason in parentheses.
    EXPECT_EQ(FLog[0].rfind("Entrada do histórico ignorada: 20261215-100002-3.json (", 0), 0u)
        << FLog[0];
    // Unlike List, Find on a broken entry throws instead of skipping it.
    EXPECT_THROW(FHistory.Find("20261215-100003-4"), ERuveloError);
    // Pruning at t must leave the file that is not an entry in place.
    FHistory.Prune(t);
    EXPECT_TRUE(fs::exists(folder / "leia-me.txt"));
}

TEST_F(PrintHistoryTest, AnIdThatCouldLeaveTheFolderIsRefused) {
    // Find must throw for each of these IDs: parent references with either separator, a subfolder,
    // an empty ID, one carrying the extension, and a drive-relative path.
    for (const std::string id : {"../ruvelo", "..\\x", "a/b", "", "x.json", "C:x"}) {
        EXPECT_THROW(FHistory.Find(id), ERuveloError) << id;
    }
}

TEST_F(PrintHistoryTest, AFolderThatCannotBeWrittenOnlyLogs) {
    // A plain file named "file" makes the history folder's parent path impossible to create.
    std::ofstream(FDir / "file") << "x";  // a file where the folder should be
    TPrintHistory blocked(FDir / "file" / "historico",
                          [this](const std::string& l) { FLog.push_back(l); });
    // Record must not throw when the write fails. It logs exactly one line instead.
    EXPECT_NO_THROW(blocked.Record(Sample(9, At(2026, 1, 1, 0, 0, 0))));
    ASSERT_EQ(FLog.size(), 1u);
    // The line names the order and then gives the reason.
    EXPECT_EQ(FLog[0].rfind("Falha ao gravar o histórico de impressão da ordem 9: ", 0), 0u);
}

TEST(HistoryDate, ReadsBothWrittenForms) {
    // The ISO form and the day/month/year form both give midnight of that date.
    EXPECT_EQ(ParseHistoryDate("2026-12-15"), At(2026, 12, 15, 0, 0, 0));
    EXPECT_EQ(ParseHistoryDate("15/12/2026"), At(2026, 12, 15, 0, 0, 0));
    // Rejected: month 13, 31 February, dashes in the day-first form, an empty string, and
    // single-digit month and day in the ISO form.
    for (const std::string bad : {"2026-13-01", "31/02/2026", "15-12-2026", "", "2026-1-1"}) {
        EXPECT_FALSE(ParseHistoryDate(bad).has_value()) << bad;
    }
}

// The workflow hands every document it tried to the history: bytes, order, group, port, copies
// and the outcome, also when printing or confirming failed.
class FakeHistory final : public IPrintHistory {
public:
    // Keeps a reference to the test's vector, which must outlive the workflow that owns this
    // history.
    explicit FakeHistory(std::vector<TPrintRecord>& records) : FRecords(records) {}
    // Takes the record by value and moves it into the shared vector.
    void Record(TPrintRecord record) override { FRecords.push_back(std::move(record)); }

private:
    std::vector<TPrintRecord>& FRecords;
};

// The bytes it renders are just the text with a fixed prefix, so the recorded bytes can be traced
// back to their document.
class BytePrinter final : public IDocumentPrinter {
public:
    bool FailPrint = false;
    void Configure(TPosPrinterModelo, const std::string&, int) override {}
    void Print(const TBytes& text, int) override {
        // FLast is set before the failure check, so after a failed print LastDocumentBytes still
        // returns the bytes it would have sent.
        FLast = "ESC/POS of " + text;
        if (FailPrint) throw EPosPrinterException("Impressora Sem Papel");
    }
    TBytes LastDocumentBytes() const override { return FLast; }

private:
    TBytes FLast;
};

TEST(WorkflowHistory, EveryDocumentTriedIsRecordedWithItsOutcome) {
    auto platform = std::make_unique<FakePlatform>();
    // References are taken before the unique_ptrs move into services. They stay valid as long as
    // the workflow that now owns the objects.
    FakePlatform& api = *platform;
    auto printerOwner = std::make_unique<BytePrinter>();
    BytePrinter& printer = *printerOwner;
    std::vector<TPrintRecord> records;
    auto clock = std::make_shared<FakeClock>();
    TWorkflowServices services;
    services.Api = std::move(platform);
    services.Clock = clock;
    services.Printer = std::move(printerOwner);
    services.History = std::make_unique<FakeHistory>(records);
    TWorkflow workflow([](const std::string&) {}, std::move(services));
    // Two copies per indoor document. The expected records show this count in Copies.
    api.Config.indoor_num_copies = 2;
    api.Groups = {{1, "TCP:kitchen", 42}, {2, "TCP:counter", 32}};
    // "a" and "b" in Base64; the second order's confirmation fails, the third one's group is gone.
    api.Queue = {{10, 1, {{"YQ==", 1}}}, {11, 2, {{"Yg==", 2}}}, {12, 1, {{"YQ==", 9}}}};
    api.FailAccept = {11};

    workflow.RunCycle();
    // Only two records: the third order's document points to group 9, which is not configured, and
    // it leaves no record.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].OrderId, 10);
    EXPECT_EQ(records[0].PrintingGroupId, 1);
    EXPECT_EQ(records[0].Port, "TCP:kitchen");
    EXPECT_EQ(records[0].Columns, 42);
    // Copies comes from the configuration's count and not from the queue entry.
    EXPECT_EQ(records[0].Copies, 2);
    EXPECT_TRUE(records[0].Printed);
    EXPECT_EQ(records[0].Result, "impresso");
    EXPECT_EQ(records[0].Bytes, "ESC/POS of a");
    // The fake clock has not moved, so the record time equals its current Now().
    EXPECT_EQ(records[0].Time, clock->Now());
    EXPECT_TRUE(records[1].Printed);
    // A failed confirmation still counts as printed. The result adds the platform's error text
    // after "impresso, não confirmado: ".
    EXPECT_EQ(records[1].Result, "impresso, não confirmado: Http Code: 500 Msg: x");

    records.clear();
    printer.FailPrint = true;
    api.Queue = {{13, 1, {{"YQ==", 1}}}};
    // Second cycle, with a printer that throws after building the bytes.
    workflow.RunCycle();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].Printed);
    // The result carries the printer exception's message after "falha: ".
    EXPECT_EQ(records[0].Result, "falha: Impressora Sem Papel");
    EXPECT_EQ(records[0].Bytes, "ESC/POS of a") << "the bytes to print again are kept";
}

TEST(DocumentPrinterBytes, KeepsOneWholeCopyAsSentAndLeavesWatchersInPlace) {
    TEscPosPrinter printer;
    std::vector<std::string> watched;
    // The handler receives each buffer on its way out and marks it handled.
    printer.PosPrinter().OnEnviarStringDevice = [&watched](const std::string& b, bool& handled) {
        watched.push_back(b);
        handled = true;
    };
    printer.Configure(TPosPrinterModelo::ppEscPosEpson, "NULL", 42);
    const TBytes ticket = "<n>PEDIDO 42</n>\r\nFeij\xE3o\r\n</corte>";
    printer.Print(ticket, 3);
    // One buffer per copy, so three copies give three buffers.
    ASSERT_EQ(watched.size(), 3u);
    // The kept bytes are exactly one copy as sent, initialisation included.
    EXPECT_EQ(printer.LastDocumentBytes(), watched[0]);
    // The kept bytes also equal RenderDocumentBytes at the same width, so a document rendered
    // again from its text gives the same bytes.
    EXPECT_EQ(printer.LastDocumentBytes(), RenderDocumentBytes(ticket, 42));
    EXPECT_EQ(printer.LastDocumentBytes().rfind("\x1B\x33\x05\x1B\x74\x10", 0), 0u)
        << "the copy kept starts with the initialisation";

    printer.Print(ticket, 0);  // nothing sent: the bytes it would have been are kept
    EXPECT_EQ(watched.size(), 3u);
    EXPECT_EQ(printer.LastDocumentBytes(), RenderDocumentBytes(ticket, 42));
}

}  // namespace
}  // namespace ruvelo
