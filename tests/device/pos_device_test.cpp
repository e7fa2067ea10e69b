// The facade's rules over fakes of the spooler and the serial line: port grammar, port and type
// writes, activation, the trace log, printer lookup, the hook and serial transports' logic, and
// the file transport on a temporary folder.
#include "device/pos_device.h"

#include <gtest/gtest.h>

#include <chrono>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "device/device_platform.h"
#include "device/device_test_support.h"
#include "device/pos_device_lpt.h"
#include "device/pos_device_tcp.h"

namespace ruvelo {
namespace {

using testing::FakeSerialLine;
using testing::FakeSpooler;
using testing::TraceMessages;
using testing::TTempDir;
using namespace std::string_literals;

class PosDeviceTest : public ::testing::Test {
protected:
    PosDeviceTest() {
        // Default holds an index into Names, so 1 makes "EPSON TM-T20" the default printer.
        // DefaultPrinterPorts relies on this when the default ("*") port must pick that printer.
        Spooler->Names = {"Caixa", "EPSON TM-T20", "\\\\SERVIDOR\\Cozinha"};
        Spooler->Default = 1;
        // The factory captures the shared line state by value. Every serial line the facade opens,
        // including one reopened after Desativar, therefore reads and writes the same Line object
        // the tests seed and inspect.
        Device = std::make_unique<TPosDevice>(TPosDevicePlatform{
            Spooler, [state = Line] { return std::make_unique<FakeSerialLine>(state); }});
    }

    // Expects `call` to throw ERuveloError with exactly `message`.
    template <class F>
    static void ExpectError(F call, const std::string& message) {
        // Only ERuveloError is caught, so any other exception type escapes and gtest reports it as
        // a failure of the test. The message must match exactly, not as a prefix.
        try {
            call();
            ADD_FAILURE() << "no exception, expected: " << message;
        } catch (const ERuveloError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }

    // Both fakes are held by shared_ptr so the fixture and the facade see the same object: tests
    // change Names, Default or RefuseWith mid-test and the next lookup or job sees it.
    std::shared_ptr<FakeSpooler> Spooler = std::make_shared<FakeSpooler>();
    std::shared_ptr<FakeSerialLine::TState> Line = std::make_shared<FakeSerialLine::TState>();
    // Built in the constructor body, after Spooler and Line exist, because the platform it
    // receives needs both.
    std::unique_ptr<TPosDevice> Device;
};

// Each case is one port string and the type the facade must deduce from it. The ordering of rules
// is what is under test: for example, a bare name is matched against installed printers before the
// backslash rule sends it to a file.
TEST_F(PosDeviceTest, PortGrammarPicksTheFirstMatchingRule) {
    struct TCase {
        const char* Port;
        TPosDeviceType Type;
    };
    using enum TPosDeviceType;
    // "\\\\SERVIDOR\\Cozinha" is installed and deduces to dtRawPrinter, while
    // "\\\\SERVIDOR\\Outra" is not installed and falls through to dtFile. An unknown bare word
    // such as "Inexistente" matches no rule and ends as dtNenhum, the same type as "NULL".
    const TCase cases[] = {
        {"RAW:Caixa", dtRawPrinter},
        {"raw:Cozinha", dtRawPrinter},
        {"RAW:Inexistente", dtRawPrinter},  // looked up only when opened
        {"RAW:", dtRawPrinter},
        {"*", dtRawPrinter},
        {"TCP:192.168.0.50:9100", dtTCP},
        {"tcp:printer", dtTCP},
        {"COM3", dtSerial},
        {"com3", dtSerial},
        {"\\\\.\\COM12", dtSerial},
        {"LPT1", dtParallel},
        {"C:\\tickets\\out.prn", dtFile},
        {"FILE:saida.bin", dtFile},
        {"pedido.txt", dtFile},
        {"COM1.TXT", dtFile},  // the ".TXT" rule comes before the "COM" rule
        {"NULL", dtNenhum},
        {"null:", dtNenhum},
        {"NULL123", dtNenhum},
        {"BTH:00:11:22", dtBlueTooth},
        {"DLL:fabricante", dtHook},
        {"USB001", dtUSB},
        {"\\\\?\\usb#vid_04b8", dtUSB},
        {"Caixa", dtRawPrinter},         // bare installed name, first in the list
        {"epson tm-t20", dtRawPrinter},  // any position, any letter case
        {"\\\\SERVIDOR\\Cozinha", dtRawPrinter},
        {"\\\\SERVIDOR\\Outra", dtFile},  // not installed, holds a backslash
        {"Inexistente", dtNenhum},
        {"", dtNenhum},
#ifndef _WIN32
        {"/dev/ttyUSB0", dtSerial},
        {"/dev/ttyS0", dtSerial},
        {"/dev/usb/lp0", dtParallel},
        {"/dev/lp0", dtParallel},
        {"/var/spool/ticket.bin", dtFile},
#endif
    };
    for (const TCase& c : cases) {
        // Types are compared through DeviceTypeName so a mismatch prints readable names rather
        // than enum numbers.
        EXPECT_EQ(DeviceTypeName(Device->DeduzirTipoPorta(c.Port)),
                  std::string(DeviceTypeName(c.Type)))
            << "port: " << c.Port;
    }
}

TEST_F(PosDeviceTest, PortIsTrimmedAndComLptUpperCased) {
    // Whitespace including tab, CR and LF is stripped at both ends. Only a COM or LPT prefix is
    // upper-cased: "raw:caixa" keeps its case, and printer lookup later resolves it
    // case-insensitively.
    const std::pair<const char*, const char*> cases[] = {
        {"  RAW:Caixa \t", "RAW:Caixa"},
        {"com3", "COM3"},
        {"lpt2", "LPT2"},
        {"raw:caixa", "raw:caixa"},
        {"\r\nTCP:10.0.0.7\n", "TCP:10.0.0.7"},
    };
    for (const auto& [input, stored] : cases) {
        Device->SetPorta(input);
        EXPECT_EQ(Device->Porta(), stored) << "input: " << input;
    }
}

// The active-port guard compares the incoming text with the stored port before normalisation.
// "COM3" equals the stored "COM3" and passes, but "com3" is refused even though it would normalise
// to the same value.
TEST_F(PosDeviceTest, PortCannotChangeWhileActiveExceptToTheSameText) {
    Device->SetPorta("com3");
    Device->Ativar();
    ASSERT_TRUE(Device->Ativo());
    EXPECT_NO_THROW(Device->SetPorta("COM3"));
    ExpectError([&] { Device->SetPorta("com3"); },
                "Não é possível mudar a Porta com o Dispositivo Ativo");
    ExpectError([&] { Device->SetPorta("RAW:Caixa"); },
                "Não é possível mudar a Porta com o Dispositivo Ativo");
    // A refused SetPorta leaves both the stored port and its deduced type untouched.
    EXPECT_EQ(Device->Porta(), "COM3");
    EXPECT_EQ(Device->DeviceType(), TPosDeviceType::dtSerial);
    Device->Desativar();
    EXPECT_FALSE(Device->Ativo());
    // Desativar must close the serial line, not only clear the Ativo flag.
    EXPECT_FALSE(Line->Open);
    Device->SetPorta("RAW:Caixa");
    EXPECT_EQ(Device->DeviceType(), TPosDeviceType::dtRawPrinter);
}

// SetDeviceType checks the requested type against the type deduced from the current port. The
// exceptions are dtFile and dtSerial, which stand in for each other, and dtParallel and dtNenhum,
// which are accepted with no check. A refused type keeps the deduced one.
TEST_F(PosDeviceTest, DeviceTypeMustMatchThePort) {
    Device->SetPorta("COM3");
    ExpectError([&] { Device->SetDeviceType(TPosDeviceType::dtTCP); },
                "Tipo de dispositivo informado não condiz com o valor da Porta");
    EXPECT_EQ(Device->DeviceType(), TPosDeviceType::dtSerial);
    // File and serial stand for each other; parallel and none are taken without a check.
    EXPECT_NO_THROW(Device->SetDeviceType(TPosDeviceType::dtFile));
    EXPECT_NO_THROW(Device->SetDeviceType(TPosDeviceType::dtParallel));
    EXPECT_NO_THROW(Device->SetDeviceType(TPosDeviceType::dtNenhum));
    Device->SetPorta("RAW:Caixa");
    ExpectError([&] { Device->SetDeviceType(TPosDeviceType::dtSerial); },
                "Tipo de dispositivo informado não condiz com o valor da Porta");
    EXPECT_EQ(Device->DeviceType(), TPosDeviceType::dtRawPrinter);
}

// Both ports deduce to dtNenhum, yet "NULL" activates while these do not. The port text, not only
// the type, decides whether "no device" is deliberate.
TEST_F(PosDeviceTest, UnknownOrEmptyPortFailsAtActivation) {
    for (const char* port : {"Inexistente", ""}) {
        Device->SetPorta(port);
        ExpectError([&] { Device->Ativar(); }, "Porta não definida");
        EXPECT_FALSE(Device->Ativo()) << port;
    }
}

// These ports activate as sinks: every send is dropped and every read returns empty at once. The
// checks after the loop confirm that neither the spooler nor a serial line was touched.
TEST_F(PosDeviceTest, NullAndBluetoothPortsActivateAndSendNothing) {
    for (const char* port : {"NULL", "null:", "NULL123", "BTH:00:11"}) {
        Device->SetPorta(port);
        EXPECT_NO_THROW(Device->Ativar()) << port;
        EXPECT_TRUE(Device->Ativo());
        // The length 4 keeps the trailing NUL byte in the payload, so a binary send to a sink is
        // also covered.
        EXPECT_NO_THROW(Device->EnviaString(TBytes("abc\0", 4)));
        EXPECT_EQ(Device->LeString(10), "");
        Device->Desativar();
    }
    EXPECT_TRUE(Spooler->Jobs.empty());
    EXPECT_TRUE(Line->Writes.empty());
}

TEST_F(PosDeviceTest, TimeOutIsWholeSecondsAtLeastOne) {
    // TimeOut() is the millisecond value divided down to whole seconds, with a floor of 1. For
    // example, 1999 ms gives 1 and 0 ms also gives 1; the default is 3000 ms, which gives 3.
    const std::pair<int, int> cases[] = {{0, 1}, {999, 1}, {1999, 1}, {2000, 2}, {3000, 3}};
    EXPECT_EQ(Device->TimeOutMilissegundos(), 3000);
    for (const auto& [ms, seconds] : cases) {
        Device->SetTimeOutMilissegundos(ms);
        EXPECT_EQ(Device->TimeOut(), seconds) << ms;
    }
}

TEST_F(PosDeviceTest, ReplyCapabilityFollowsTheType) {
    using enum TPosDeviceType;
    // File, parallel and spooler ports are write-only. Every other type reports that it can return
    // a reply.
    for (TPosDeviceType t : {dtFile, dtParallel, dtRawPrinter}) EXPECT_FALSE(DeviceTypePodeLer(t));
    for (TPosDeviceType t : {dtNenhum, dtSerial, dtTCP, dtHook, dtUSB, dtBlueTooth}) {
        EXPECT_TRUE(DeviceTypePodeLer(t));
    }
}

// --- spooler transport over the fake spooler ------------------------------------------------

TEST_F(PosDeviceTest, EachSendIsOneRawJobTitledTPosDevice) {
    // "raw:caixa" resolves case-insensitively to the installed spelling "Caixa", and that spelling
    // is what the job carries.
    Device->SetPorta("raw:caixa");
    Device->Ativar();
    // The payload mixes ESC, NUL and 0xFF, so the job data must survive byte for byte.
    const TBytes first("\x1b@\x00\xff\n", 5);
    Device->EnviaString(first);
    Device->EnviaString("");
    ASSERT_EQ(Spooler->Jobs.size(), 2u);
    EXPECT_EQ(Spooler->Jobs[0].Printer, "Caixa");
    EXPECT_EQ(Spooler->Jobs[0].Title, "TPosDevice");
    EXPECT_EQ(Spooler->Jobs[0].Data, first);
    EXPECT_EQ(Spooler->Jobs[1].Data, "");  // an empty send still makes a job
    // The document name is trimmed before it becomes the job title. Later jobs use it instead of
    // the default "TPosDevice".
    Device->SetNomeDocumento("  Pedido 42 ");
    Device->EnviaString("x");
    EXPECT_EQ(Spooler->Jobs[2].Title, "Pedido 42");
}

TEST_F(PosDeviceTest, SpoolerSendWorksWithoutActivation) {
    // Spooler ports look up the printer at each send, so sending without Ativar still produces a
    // job.
    Device->SetPorta("RAW:EPSON TM-T20");
    Device->EnviaString("abc");
    ASSERT_EQ(Spooler->Jobs.size(), 1u);
    EXPECT_EQ(Spooler->Jobs[0].Printer, "EPSON TM-T20");
}

// Lookup first tries full printer names case-insensitively, then the short name after a
// "\\\\server\\" prefix. When both a local name and a server name match, the full-name match wins.
TEST_F(PosDeviceTest, PrinterLookupPrefersFullNamesThenConnectionShortNames) {
    struct TCase {
        std::vector<std::string> Names;
        const char* Port;
        const char* Printer;
    };
    const TCase cases[] = {
        {{"\\\\SERVIDOR\\Caixa", "Cozinha"}, "RAW:caixa", "\\\\SERVIDOR\\Caixa"},
        {{"\\\\SERVIDOR\\Caixa", "Caixa"}, "RAW:Caixa", "Caixa"},  // local printer wins
        {{"\\\\Caixa"}, "RAW:Caixa", "\\\\Caixa"},                 // no server part
        {{"A", "Cozinha"}, "RAW:COZINHA", "Cozinha"},
        {{"A", "Cozinha"}, "Cozinha", "Cozinha"},  // bare name
    };
    for (const TCase& c : cases) {
        // The fixture's Device is reused across cases, so the printer list and the job queue are
        // reset before each one.
        Spooler->Names = c.Names;
        Spooler->Jobs.clear();
        Device->SetPorta(c.Port);
        Device->Ativar();
        Device->EnviaString("x");
        Device->Desativar();
        ASSERT_EQ(Spooler->Jobs.size(), 1u) << c.Port;
        EXPECT_EQ(Spooler->Jobs[0].Printer, c.Printer) << c.Port;
    }
}

// "*" and "RAW:*" both mean the spooler's default printer. With Default at -1 the first installed
// printer is used, which gives "Caixa" here.
TEST_F(PosDeviceTest, DefaultPrinterPorts) {
    for (const char* port : {"*", "RAW:*"}) {
        Spooler->Jobs.clear();
        Spooler->Default = 1;
        Device->SetPorta(port);
        Device->EnviaString("x");
        Spooler->Default = -1;  // no default: the first printer
        Device->EnviaString("y");
        ASSERT_EQ(Spooler->Jobs.size(), 2u) << port;
        EXPECT_EQ(Spooler->Jobs[0].Printer, "EPSON TM-T20");
        EXPECT_EQ(Spooler->Jobs[1].Printer, "Caixa");
    }
    // With no printers at all, activation of the default port fails with its own message instead
    // of "not found".
    Spooler->Names.clear();
    ExpectError([&] { Device->Ativar(); }, "Erro Nenhuma impressora Padrão foi detectada");
    EXPECT_FALSE(Device->Ativo());
}

// An empty name after "RAW:" goes through the same lookup and is reported with empty brackets.
TEST_F(PosDeviceTest, MissingPrinterFailsAtActivationAndAtSend) {
    Device->SetPorta("RAW:Inexistente");
    ExpectError([&] { Device->Ativar(); }, "Impressora não encontrada [Inexistente]");
    EXPECT_FALSE(Device->Ativo());
    Device->SetPorta("RAW:");
    ExpectError([&] { Device->Ativar(); }, "Impressora não encontrada []");

    // A printer removed after activation fails at the send, with nothing printed.
    Device->SetPorta("RAW:Caixa");
    Device->Ativar();
    // The printer is looked up again at each send, so removing it after Ativar fails the send and
    // creates no job.
    Spooler->Names = {"EPSON TM-T20"};
    ExpectError([&] { Device->EnviaString("x"); }, "Impressora não encontrada [Caixa]");
    EXPECT_TRUE(Spooler->Jobs.empty());
}

TEST_F(PosDeviceTest, RefusedJobReachesTheCaller) {
    Device->SetPorta("RAW:Caixa");
    Device->Ativar();
    Spooler->RefuseWith = "Erro do spooler ao criar o trabalho [Caixa]: recusado";
    // The spooler's own error text reaches the caller unchanged, with no wrapping.
    ExpectError([&] { Device->EnviaString("ticket"); }, Spooler->RefuseWith);
    EXPECT_EQ(Device->LeString(5000), "");  // write-only: empty at once
}

// --- trace log --------------------------------------------------------------------------------

TEST_F(PosDeviceTest, TraceLogRecordsTheRoadOfAJob) {
    // The trace shows the call order. SetPorta deduces the type and then calls SetDeviceType,
    // which deduces again to check the match. Facade results are indented two spaces and transport
    // calls three. Failures appear as "ERuveloError: message".
    TTempDir dir;
    const std::string trace = dir.File("trace.log");
    Device->SetArqLOG(trace);
    Device->SetPorta("RAW:Caixa");
    Device->Ativar();
    // In the trace, ESC and NUL are written by name while 0xE3 and 0x04 are written as decimal
    // numbers in brackets.
    Device->EnviaString(TBytes("\x1b@A\x00\xe3\x04", 6));
    // With no arguments, LeString uses the facade time-out (3000), a count of 0 and an empty
    // terminator, which is what its trace line records.
    EXPECT_EQ(Device->LeString(), "");
    Device->Desativar();
    Device->SetPorta("Inexistente");
    EXPECT_THROW(Device->Ativar(), ERuveloError);
    Device->SetPorta("RAW:Sumiu");  // raised by the transport: traced once
    EXPECT_THROW(Device->Ativar(), ERuveloError);

    // A spooler error is traced once, at the point where it is raised. A facade error such as
    // "Porta não definida" is traced right after the Ativar line.
    const std::vector<std::string> expected = {
        "SetPorta(RAW:Caixa)",
        "DeduzirTipoPorta(RAW:Caixa)",
        "  dtRawPrinter",
        "SetDeviceType(dtRawPrinter)",
        "DeduzirTipoPorta(RAW:Caixa)",
        "  dtRawPrinter",
        "Ativar - Porta RawPrinter: RAW:Caixa",
        "   TPosDeviceRaw.Conectar(RAW:Caixa, 3000)",
        "GetPrinterIndex",
        "  0",
        "EnviaString([ESC]@A[NUL][227][4])",
        "  TPosDeviceRaw.EnviaString",
        "GetPrinterIndex",
        "  0",
        "LeString(3000, 0, )",
        "  ",
        "Desativar",
        "   TPosDeviceRaw.Desconectar(True)",
        "SetPorta(Inexistente)",
        "DeduzirTipoPorta(Inexistente)",
        "  dtNenhum",
        "SetDeviceType(dtNenhum)",
        "Ativar - Porta Nenhum: Inexistente",
        "ERuveloError: Porta não definida",
        "SetPorta(RAW:Sumiu)",
        "DeduzirTipoPorta(RAW:Sumiu)",
        "  dtRawPrinter",
        "SetDeviceType(dtRawPrinter)",
        "DeduzirTipoPorta(RAW:Sumiu)",
        "  dtRawPrinter",
        "Ativar - Porta RawPrinter: RAW:Sumiu",
        "   TPosDeviceRaw.Conectar(RAW:Sumiu, 3000)",
        "GetPrinterIndex",
        "ERuveloError: Impressora não encontrada [Sumiu]",
    };
    EXPECT_EQ(TraceMessages(trace), expected);
}

TEST_F(PosDeviceTest, NoTraceFileWithoutArqLOG) {
    // A fresh, empty folder is checked after a full activate-and-send cycle with no ArqLOG set;
    // nothing may be written into it.
    TTempDir dir;
    Device->SetPorta("NULL");
    Device->Ativar();
    Device->EnviaString("x");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// --- hook transport --------------------------------------------------------------------------

TEST_F(PosDeviceTest, HookPortForwardsToTheEvents) {
    // The hook port hands every operation to the callbacks. The read callback serves pieces in
    // order and then empties once the list runs out. "never" must stay unread because the first
    // piece already holds the terminator.
    std::vector<std::string> calls;
    std::vector<TBytes> pieces = {"ABC\r", "never"};
    size_t next = 0;
    int lastTimeOut = -1;
    // The activation hook receives the port text and the full serial parameter summary, the same
    // one DeviceToString(false) builds.
    Device->SetHookAtivar([&](const std::string& port, const std::string& params) {
        calls.push_back("ativar " + port + " | " + params);
    });
    Device->SetHookDesativar(
        [&](const std::string& port) { calls.push_back("desativar " + port); });
    Device->SetHookEnviaString([&](const TBytes& cmd) { calls.push_back("envia " + cmd); });
    // The first int argument is ignored here; only the time-out is recorded, to check which value
    // the facade passes.
    Device->SetHookLeString([&](int, int timeOut, TBytes& piece) {
        lastTimeOut = timeOut;
        piece = next < pieces.size() ? pieces[next++] : "";
    });
    Device->SetPorta("DLL:teste");
    Device->Ativar();
    Device->EnviaString(TBytes("\x10\x04\x01", 3));
    // The read stops at "\r" and strips it from the result. A time-out of 0 is replaced by the
    // facade's 3000 ms before it reaches the hook.
    EXPECT_EQ(Device->LeString(0, 0, "\r"), "ABC");
    EXPECT_EQ(lastTimeOut, 3000);  // time-out 0 means the facade's TimeOutMilissegundos
    next = 0;
    pieces = {"A", "BC", "D"};
    // With a count of 3, the pieces "A" and "BC" already reach three bytes, so the result is
    // "ABC".
    EXPECT_EQ(Device->LeString(500, 3), "ABC");
    EXPECT_EQ(lastTimeOut, 500);
    Device->Desativar();
    const std::vector<std::string> expected = {
        "ativar DLL:teste | BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 "
        "SENDBYTESCOUNT=0 SENDBYTESINTERVAL=0",
        std::string("envia \x10\x04\x01"),
        "desativar DLL:teste",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(PosDeviceTest, HookReadWithoutAnswerEndsAtTheTimeOut) {
    // A hook that never answers makes LeString keep polling until the time-out. The 190 ms lower
    // bound leaves room for clock granularity against the 200 ms time-out.
    Device->SetHookLeString([](int, int, TBytes& piece) { piece.clear(); });
    Device->SetPorta("DLL");
    Device->Ativar();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Device->LeString(200, 1), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

// --- serial transport over the fake line --------------------------------------------------------

TEST_F(PosDeviceTest, SerialSendsInChunksAndResumesShortWrites) {
    // The trace file is set so the per-chunk lines can be counted after the send.
    TTempDir dir;
    Device->SetArqLOG(dir.File("trace.log"));
    Device->SetPorta("COM12");
    Device->Ativar();
    EXPECT_EQ(Line->Port, "COM12");
    Device->SetSendBytesCount(10);
    // The std::string literal keeps the embedded NUL, giving 25 bytes. With SendBytesCount 10 they
    // go out as chunks of 10, 10 and 5.
    const TBytes data = "0123456789abcdefghij\x00KLMN"s;
    Device->EnviaString(data);
    ASSERT_EQ(Line->Writes.size(), 3u);
    EXPECT_EQ(Line->Writes[0], data.substr(0, 10));
    EXPECT_EQ(Line->Writes[1], data.substr(10, 10));
    EXPECT_EQ(Line->Writes[2], data.substr(20, 5));
    // Each chunk is traced as "  BytesToSend:10", including the final 5-byte one, so the traced
    // number is the configured count rather than the chunk size. Three lines are expected.
    int chunkLines = 0;
    for (const std::string& m : TraceMessages(dir.File("trace.log"))) {
        if (m == "  BytesToSend:10") ++chunkLines;
    }
    EXPECT_EQ(chunkLines, 3);

    // A line that takes only part of a chunk gets the rest in the next write.
    Line->Writes.clear();
    // The fake takes 4 bytes of the first write, so the next write restarts at offset 4 rather
    // than 10. The second write takes nothing, so the third repeats the bytes from offset 4. The
    // last write carries the single byte at offset 24.
    Line->Accept = {4, 0, -1, -1};
    Device->EnviaString(data);
    EXPECT_EQ(Line->Writes[0], data.substr(0, 10));
    EXPECT_EQ(Line->Writes[1], data.substr(4, 10));  // nothing taken: same bytes again
    EXPECT_EQ(Line->Writes[2], data.substr(4, 10));
    EXPECT_EQ(Line->Writes.back(), data.substr(24));
}

TEST_F(PosDeviceTest, SerialGivesUpAfterTenEmptyWrites) {
    Device->SetPorta("COM3");
    Device->Ativar();
    // Twelve empty writes are queued, but the transport stops after ten in a row and raises an
    // error naming the port.
    Line->Accept = std::deque<int>(12, 0);
    ExpectError([&] { Device->EnviaString("ticket"); }, "Erro ao enviar dados para a porta: COM3");
    EXPECT_EQ(Line->Writes.size(), 10u);
}

TEST_F(PosDeviceTest, SerialPortThatCannotOpenLeavesTheFacadeInactive) {
    // The fake reports error 2 when opening any port. The facade passes the line's message through
    // and stays inactive.
    Line->OpenError = [](const std::string&) { return 2; };
    Device->SetPorta("COM9");
    ExpectError([&] { Device->Ativar(); }, "Communication error 2: fake");
    EXPECT_FALSE(Device->Ativo());
}

TEST_F(PosDeviceTest, SerialSettingsAreValidated) {
    struct TCase {
        int Value;
        bool Ok;
    };
    const std::string baudError =
        "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: "
        "9600";
    // Baud is reset to 9600 before each case, so a refused value can be seen to leave the old one
    // in place. Both 50 and 4000000 are inside the range.
    for (const TCase c : {TCase{49, false}, {4000001, false}, {50, true}, {4000000, true}}) {
        Device->SetBaud(9600);
        if (c.Ok) {
            EXPECT_NO_THROW(Device->SetBaud(c.Value));
            EXPECT_EQ(Device->Baud(), c.Value);
        } else {
            ExpectError([&] { Device->SetBaud(c.Value); }, baudError);
            EXPECT_EQ(Device->Baud(), 9600);
        }
    }
    // Data bits accept 5 to 8. Refusals at 4 and 9 leave the default of 8.
    const std::string dataError =
        "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8";
    ExpectError([&] { Device->SetData(4); }, dataError);
    ExpectError([&] { Device->SetData(9); }, dataError);
    EXPECT_EQ(Device->Data(), 8);
    Device->SetData(5);
    EXPECT_EQ(Device->Data(), 5);
}

TEST_F(PosDeviceTest, HandShakeAndFlowFlagsFollowEachOther) {
    Device->SetPorta("COM1");
    Device->Ativar();
    // Setting the handshake on an open line reconfigures it at once: RTS is raised and a new
    // configuration entry is recorded.
    Device->SetHandShake(TPosHandShake::hsRTS_CTS);
    EXPECT_TRUE(Device->HardFlow());
    EXPECT_FALSE(Device->SoftFlow());
    EXPECT_TRUE(Line->Rts);
    EXPECT_EQ(Line->Configured.back(), "9600 8 N 0 0 1");  // applied at once on an open line

    // HandShake, SoftFlow and HardFlow are one setting seen three ways. Turning a flag on selects
    // its handshake. Turning a flag off resets to hsNenhum only when that flag's handshake is
    // current, as the XON_XOFF case shows.
    Device->SetSoftFlow(true);
    EXPECT_EQ(Device->HandShake(), TPosHandShake::hsXON_XOFF);
    EXPECT_FALSE(Device->HardFlow());
    Device->SetHardFlow(false);  // not the current handshake: nothing changes
    EXPECT_EQ(Device->HandShake(), TPosHandShake::hsXON_XOFF);
    Device->SetHardFlow(true);
    EXPECT_EQ(Device->HandShake(), TPosHandShake::hsRTS_CTS);
    Device->SetHardFlow(false);
    EXPECT_EQ(Device->HandShake(), TPosHandShake::hsNenhum);
}

TEST_F(PosDeviceTest, SerialParameterSummary) {
    // DeviceToString(false) lists every setting, including defaults. DeviceToString(true) lists
    // only values that differ from the defaults, so with nothing changed it returns an empty
    // string. Keys keep a fixed order, and 1.5 stop bits print as "1,5".
    EXPECT_EQ(Device->DeviceToString(false),
              "BAUD=9600 DATA=8 PARITY=N STOP=1 HANDSHAKE= MAXBANDWIDTH=0 SENDBYTESCOUNT=0 "
              "SENDBYTESINTERVAL=0");
    EXPECT_EQ(Device->DeviceToString(true), "");
    Device->SetBaud(19200);
    Device->SetParity(TPosSerialParity::pEven);
    EXPECT_EQ(Device->DeviceToString(true), "BAUD=19200 PARITY=E");
    Device->SetStop(TPosSerialStop::s1eMeio);
    Device->SetHandShake(TPosHandShake::hsDTR_DSR);
    Device->SetSendBytesCount(64);
    EXPECT_EQ(Device->DeviceToString(true),
              "BAUD=19200 PARITY=E STOP=1,5 HANDSHAKE=DTR/DSR SENDBYTESCOUNT=64");
    Device->SetSoftFlow(true);
    // XON/XOFF adds a separate SOFTFLOW token after the handshake name.
    EXPECT_EQ(Device->DeviceToString(true),
              "BAUD=19200 PARITY=E STOP=1,5 HANDSHAKE=XON/XOFF SOFTFLOW SENDBYTESCOUNT=64");
    EXPECT_EQ(Device->Parity(), TPosSerialParity::pEven);
    EXPECT_EQ(Device->Stop(), TPosSerialStop::s1eMeio);
}

TEST_F(PosDeviceTest, SerialReadsByCountTerminatorOrWhatArrives) {
    Device->SetPorta("COM1");
    Device->Ativar();
    // From "ID\rXYZ", the terminator read returns "ID" and consumes the "\r". The count read takes
    // "XY". A read with neither count nor terminator returns whatever is left ("Z"), and then an
    // empty string.
    Line->Incoming = "ID\rXYZ";
    EXPECT_EQ(Device->LeString(50, 0, "\r"), "ID");
    EXPECT_EQ(Device->LeString(50, 2), "XY");
    EXPECT_EQ(Device->LeString(50), "Z");
    EXPECT_EQ(Device->LeString(50), "");
    Line->Incoming = "stale";
    // Limpar discards pending input, so "stale" is never read.
    Device->Limpar();
    EXPECT_EQ(Device->LeString(50), "");
}

TEST_F(PosDeviceTest, SerialPortSearchListsPortsThatOpen) {
    // Probing keeps a port whose open succeeds or fails with any code other than 2 or 5. So COM4
    // (31) is listed while COM2 and COM3 are not.
    Line->OpenError = [](const std::string& port) {
        if (port == "COM2") return 2;   // absent
        if (port == "COM3") return 5;   // in use
        if (port == "COM4") return 31;  // present but failing: still offered
        return 0;
    };
    std::vector<std::string> list = {"RAW:Caixa"};
    // Found ports are appended after the existing entries, and every probed line is closed again.
    // The expected list is the one below.
    Device->AcharPortasSeriais(list, 4);
    const std::vector<std::string> expected = {"RAW:Caixa", "COM1", "COM4", "/dev/ttyUSB0"};
    EXPECT_EQ(list, expected);
    EXPECT_FALSE(Line->Open);

    std::vector<std::string> none;
    // A count of 0 adds nothing at all.
    Device->AcharPortasSeriais(none, 0);
    EXPECT_TRUE(none.empty());
}

// --- file transport ------------------------------------------------------------------------

TEST_F(PosDeviceTest, FileIsEmptiedAtActivationAndAppendedAtEachSend) {
    TTempDir dir;
    // Both a "FILE:" prefix and a bare ".txt" name select the file transport. ObterNomeArquivo
    // gives the path on disk for each.
    for (const std::string& port : {"FILE:" + dir.File("cupom.prn"), dir.File("pedido.txt")}) {
        const std::string path = TPosDeviceLPT::ObterNomeArquivo(port);
        Device->SetPorta(port);
        ASSERT_EQ(Device->DeviceType(), TPosDeviceType::dtFile) << port;
        // Activation creates the file or empties an existing one. Sends then append, and chunking
        // by SendBytesCount must not change the bytes: the embedded NUL survives and the total is
        // 10.
        Device->Ativar();
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(testing::ReadFileBytes(path), "");
        Device->SetSendBytesCount(3);
        Device->EnviaString(TBytes("ab\0cdefg", 8));
        Device->SetSendBytesCount(0);
        Device->EnviaString("XY");
        EXPECT_EQ(testing::ReadFileBytes(path), TBytes("ab\0cdefgXY", 10));
        EXPECT_EQ(Device->LeString(5000), "");
        Device->Desativar();
        // Activating again empties the file once more, so each activation starts a fresh ticket.
        Device->Ativar();
        EXPECT_EQ(testing::ReadFileBytes(path), "") << port;
        Device->Desativar();
    }
}

TEST_F(PosDeviceTest, ParallelDeviceIsNeverDeleted) {
    TTempDir dir;
    const std::string path = dir.File("lpt.bin");
    { std::ofstream(path, std::ios::binary) << "old"; }
    Device->SetPorta("FILE:" + path);
    // The "FILE:" port deduces dtFile; dtParallel is accepted over it without a check, which turns
    // on the parallel handling.
    Device->SetDeviceType(TPosDeviceType::dtParallel);
    Device->Ativar();
    // Opened and closed again at activation, like a port device, without deleting it.
    EXPECT_TRUE(std::filesystem::exists(path));
    Device->EnviaString("new");
    // After the send the content is exactly "new".
    EXPECT_EQ(testing::ReadFileBytes(path), "new");
}

TEST_F(PosDeviceTest, FileThatCannotBeCreatedFailsAtActivation) {
    TTempDir dir;
    // The folder does not exist, so creating the file fails at activation and the facade stays
    // inactive.
    Device->SetPorta("FILE:" + dir.File("missing-folder/out.prn"));
    EXPECT_THROW(Device->Ativar(), ERuveloError);
    EXPECT_FALSE(Device->Ativo());
}

#ifndef _WIN32
TEST_F(PosDeviceTest, MissingDevicePortFailsAndCreatesNoFile) {
    // An unplugged parallel or USB printer: its node is absent, and a regular file made in its
    // place would take the tickets as if they were printed.
    const std::string port = "/dev/lp_rvtest_" + std::to_string(::getpid());
    Device->SetPorta(port);
    // The "/dev/lp" prefix deduces the parallel type.
    ASSERT_EQ(Device->DeviceType(), TPosDeviceType::dtParallel);
    EXPECT_THROW(Device->Ativar(), ERuveloError);
    EXPECT_FALSE(Device->Ativo());
    // Unlike the spooler transport, this send without a successful activation still throws.
    EXPECT_THROW(Device->EnviaString("ticket"), ERuveloError);
    const bool created = std::filesystem::exists(port);
    // Anything created is removed before the assertion so a failing run leaves no file in /dev.
    std::filesystem::remove(port);
    EXPECT_FALSE(created);
}

TEST_F(PosDeviceTest, FileActivationDeletesOnlyPlainFiles) {
    // A device named as a file ("FILE:/dev/usb/lp0") must survive the activation that empties a
    // ticket file. A socket node stands in for the device here.
    TTempDir dir;
    const std::string path = dir.File("node");
    // A bound Unix socket gives a non-regular filesystem node without needing a real device.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its NUL, which the memcpy copies.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    Device->SetPorta("FILE:" + path);
    // Whether activation works or is refused, the check below requires the node to still be a
    // socket.
    try {
        Device->Ativar();
    } catch (const ERuveloError&) {
        // a node that cannot be written may refuse; it must not be replaced
    }
    EXPECT_TRUE(std::filesystem::is_socket(path));
    ::close(fd);
}
#endif

// A printer path typed into the platform must never harm the PC it runs on: what it may not
// name is refused at activation with a clear message, and nothing is created or replaced.
TEST(FilePrinterPathTest, PathsThatCouldHarmThePcAreRefusedAtActivation) {
    // A plain TPosDevice with its default platform is used, since these cases reach the real file
    // system.
    TTempDir dir;
    const std::string invalid = "Caminho de impressora inválido: ";
    const std::string system = "Caminho de impressora em pasta do sistema: ";
    const std::string parallel = "Porta paralela inválida: ";
    struct TCase {
        std::string port;
        std::string messageStart;  // empty: activation works
    };
    // An empty messageStart means activation must work. Otherwise the error text must begin with
    // that prefix. Relative paths, ".." steps and UNC names are refused as invalid; system folders
    // are refused even when reached through "//" or "/./".
    std::vector<TCase> cases = {
        {"FILE:" + dir.File("cupom.prn"), ""},
        {"FILE:rv-relativo.prn", invalid},
        {"rv-relativo.txt", invalid},
        {"FILE:" + dir.File("..") + "/rv-acima.prn", invalid},
#ifdef _WIN32
        {"FILE:..\\..\\rv-acima.prn", invalid},
        {"C:\\windows\\rv-teste.prn", system},
        {"FILE:c:\\WINDOWS\\system32\\rv-teste.prn", system},
        {"FILE:C:\\Program Files\\rv-teste.prn", system},
        {"FILE:C:/Program Files/Ruvelo/rv-teste.prn", system},
#else
        {"\\\\servidor\\fila", invalid},
        {"FILE:../../rv-acima.prn", invalid},
        {"FILE:/etc/rv-teste.prn", system},
        {"FILE:/etc", system},
        {"/usr/local/rv-teste.txt", system},
        {"FILE:/bin/rv-teste", system},
        {"FILE:/sbin/rv-teste", system},
        {"FILE:/lib64/rv-teste", system},
        {"FILE:/lib/rv-teste", system},
        {"FILE:/boot/rv-teste", system},
        {"FILE:/proc/rv-teste", system},
        {"FILE:/sys/rv-teste", system},
        {"FILE:/var/lib/rv-teste", system},
        {"FILE://etc/./rv-teste", system},
        {"FILE:/variavel/rv-teste", "Erro abrindo"},  // not /var/lib: an ordinary missing folder
        {"LPT", parallel},
        {"LPTX", parallel},
        {"LPT0", parallel},
        {"LPT1:x", parallel},
        {"LPT+1", parallel},
#endif
    };
    // SCOPED_TRACE tags every failure inside the loop with the port under test.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.port);
        TPosDevice device;
        device.SetPorta(c.port);
        if (c.messageStart.empty()) {
            EXPECT_NO_THROW(device.Ativar());
            continue;
        }
        try {
            device.Ativar();
            ADD_FAILURE() << "activated";
        } catch (const ERuveloError& e) {
            // rfind with position 0 only matches at the start, so this is a prefix check on the
            // error text.
            EXPECT_EQ(std::string(e.what()).rfind(c.messageStart, 0), 0u) << e.what();
        }
        EXPECT_FALSE(device.Ativo());
    }
    // Relative names would resolve against the working directory, so that is where the check looks
    // for leftovers. A refusal must create nothing.
    for (const char* name :
         {"rv-relativo.prn", "rv-relativo.txt", "LPT", "LPTX", "LPT0", "\\\\servidor\\fila"}) {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    // The "rv-acima.prn" cases climb above the temp folder, so its parent must not gain that file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "rv-acima.prn"));
}

#ifndef _WIN32
TEST(FilePrinterPathTest, LinksFifosAndOtherRightsAreNeverFollowedOrReplaced) {
    TTempDir dir;
    // The fixture holds a target file behind a symlink, a directory link into /etc, a FIFO with no
    // reader, and a read-only 0440 file. The inode and mode of the read-only file are recorded
    // first.
    const std::string target = dir.File("alvo");
    { std::ofstream(target, std::ios::binary) << "conteudo"; }
    std::filesystem::create_symlink(target, dir.File("link.prn"));
    std::filesystem::create_directory_symlink("/etc", dir.Path() / "etc-link");
    ASSERT_EQ(::mkfifo(dir.File("fila.prn").c_str(), 0600), 0);
    const std::string readOnly = dir.File("somente-leitura.prn");
    { std::ofstream(readOnly, std::ios::binary) << "velho"; }
    std::filesystem::permissions(readOnly, std::filesystem::perms(0440));
    struct stat before {};
    ASSERT_EQ(::stat(readOnly.c_str(), &before), 0);

    const std::pair<std::string, std::string> refused[] = {
        {"FILE:" + dir.File("link.prn"), "Caminho de impressora é um link simbólico: "},
        {"FILE:" + dir.File("etc-link/rv-teste.prn"),
         "Caminho de impressora em pasta do sistema: "},
        {"FILE:" + dir.File("fila.prn"), "Erro abrindo"},  // no reader: must not wait for one
    };
    // Each refusal must come in under two seconds. A blocking POSIX open for writing on a FIFO
    // with no reader would wait indefinitely.
    for (const auto& [port, message] : refused) {
        SCOPED_TRACE(port);
        TPosDevice device;
        device.SetPorta(port);
        const auto start = std::chrono::steady_clock::now();
        try {
            device.Ativar();
            ADD_FAILURE() << "activated";
        } catch (const ERuveloError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // The link target, the link, the FIFO and /etc must all be untouched after the refusals.
    EXPECT_EQ(testing::ReadFileBytes(target), "conteudo");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.prn")));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("fila.prn")));
    EXPECT_FALSE(std::filesystem::exists("/etc/rv-teste.prn"));

    // A FIFO that has a reader opens, but is still no file to print into.
    const int reader = ::open(dir.File("fila.prn").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TPosDevice fifo;
    fifo.SetPorta("FILE:" + dir.File("fila.prn"));
    EXPECT_THROW(fifo.Ativar(), ERuveloError);
    ::close(reader);

    // An existing file is emptied in place: same file, same rights (or, for a user who may not
    // write it, refused and left as it was).
    TPosDevice device;
    // As root the read-only file is emptied; for any other user activation is refused and "velho"
    // stays. In both cases the inode and the 0440 mode must not change, so the file is truncated
    // in place rather than replaced.
    device.SetPorta("FILE:" + readOnly);
    try {
        device.Ativar();
        EXPECT_EQ(testing::ReadFileBytes(readOnly), "");
    } catch (const ERuveloError&) {
        EXPECT_NE(::geteuid(), 0u);
        EXPECT_EQ(testing::ReadFileBytes(readOnly), "velho");
    }
    struct stat after {};
    ASSERT_EQ(::stat(readOnly.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0440u);
}
#endif

// Off Windows, the LPT number counts from 1 while the device counts from 0, and a trailing colon
// is accepted. So LPT1: maps to /dev/lp0 and LPT12 to /dev/lp11. A non-digit suffix throws.
TEST(PosDeviceLptPortTest, ParallelPortForms) {
#ifndef _WIN32
    EXPECT_EQ(TPosDeviceLPT::ObterNomeArquivo("LPT1:"), "/dev/lp0");
    EXPECT_EQ(TPosDeviceLPT::ObterNomeArquivo("LPT12"), "/dev/lp11");
    EXPECT_THROW(TPosDeviceLPT::ObterNomeArquivo("LPTx"), ERuveloError);
#else
    EXPECT_EQ(TPosDeviceLPT::ObterNomeArquivo("LPT1"), "LPT1");
#endif
}

// Each port runs the full cycle of set, activate, send, read and deactivate. Only ERuveloError may
// come out. The explicit length keeps the embedded NUL in "FILE:\0x", and the 5000-character name
// tests length.
TEST(PosDeviceOddPortTest, MalformedPortsFailCleanly) {
    // Whatever a store types as a printer path, the facade answers with ERuveloError or works;
    // it never crashes nor lets another kind of exception out.
    const std::string ports[] = {"COM99999999999999999999",
                                 "COM-1",
                                 "COM",
                                 "TCP:",
                                 "TCP::",
                                 "TCP:127.0.0.1:abc",
                                 "TCP:127.0.0.1:99999",
                                 "TCP:127.0.0.1:-5",
                                 "RAW:\xff\x01",
                                 "FILE:",
                                 std::string("FILE:\0x", 7),
                                 std::string(5000, 'A'),
                                 "\\\\.\\",
                                 "DLL",
                                 "USB",
                                 "BTH:",
                                 "\x7f\x80\xfe"};
    for (const std::string& port : ports) {
        TPosDevice device;
        try {
            device.SetPorta(port);
            device.Ativar();
            device.EnviaString("x");
            device.LeString(10);
            device.Desativar();
        } catch (const ERuveloError&) {
            // a clear refusal is fine
        } catch (const std::exception& e) {
            ADD_FAILURE() << "port [" << port << "] let out: " << e.what();
        }
    }
}

// The "FILE:" prefix is stripped case-insensitively. A bare ".txt" name or a /dev path passes
// through as it is.
TEST(PosDeviceLptPortTest, FileNameOfAPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"FILE:saida.bin", "saida.bin"},
        {"file:C:\\temp\\cupom.prn", "C:\\temp\\cupom.prn"},
        {"pedido.txt", "pedido.txt"},
#ifdef _WIN32
        {"LPT1", "LPT1"},
#else
        {"LPT1", "/dev/lp0"},  // the first parallel port, as COM1 is /dev/ttyS0
        {"LPT3", "/dev/lp2"},
        {"/dev/usb/lp0", "/dev/usb/lp0"},
#endif
    };
    for (const auto& [port, name] : cases) EXPECT_EQ(TPosDeviceLPT::ObterNomeArquivo(port), name);
}

TEST_F(PosDeviceTest, UsbPortRefusesToActivateInsteadOfLosingTickets) {
    // A USB port is refused at activation with a message, rather than accepting sends that would
    // go nowhere.
    Device->SetPorta("USB001");
    ExpectError([&] { Device->Ativar(); }, "Dispositivo USB não encontrado [USB001]");
    EXPECT_FALSE(Device->Ativo());
    // The outputs start at 9 so the test can tell that IdentificarDispositivoUSB writes 0 into
    // both.
    std::uint8_t kind = 9;
    int protocol = 9;
    Device->IdentificarDispositivoUSB(kind, protocol);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(protocol, 0);
}

TEST(PosDeviceTcpPortTest, HostAndPortSplit) {
    struct TCase {
        const char* Port;
        const char* Ip;
        const char* Number;
    };
    // A missing port number, or an empty one after the colon, becomes 9100. A number longer than
    // five characters is cut to five, so "123456" gives "12345". A host name and a lower-case
    // prefix are accepted.
    const TCase cases[] = {
        {"TCP:192.168.0.50:9100", "192.168.0.50", "9100"},
        {"TCP:192.168.0.50:", "192.168.0.50", "9100"},
        {"TCP:192.168.0.50", "192.168.0.50", "9100"},
        {"TCP:10.1.1.20:6001", "10.1.1.20", "6001"},
        {"TCP:10.0.0.7:123456", "10.0.0.7", "12345"},
        {"tcp:impressora.local:9101", "impressora.local", "9101"},
    };
    for (const TCase& c : cases) {
        std::string ip;
        std::string number;
        TPosDeviceTCP::SepararPorta(c.Port, ip, number);
        EXPECT_EQ(ip, c.Ip) << c.Port;
        EXPECT_EQ(number, c.Number) << c.Port;
    }
}

}  // namespace
}  // namespace ruvelo
