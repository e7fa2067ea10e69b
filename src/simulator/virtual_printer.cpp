// The loopback TCP printer: one thread accepts, one thread per connection receives, stores and
// answers the real-time requests.
#include "simulator/virtual_printer.h"

#include <algorithm>
#include <fstream>

#include "preview/escpos_preview.h"
#include "simulator/escpos_renderer.h"
#include "simulator/listen_address.h"

namespace ruvelo::simulator {

namespace fs = std::filesystem;

struct TVirtualPrinter::TConnection {
    TSocketHandle Fd = kNoSocket;
    std::thread Thread;
    int JobIndex = -1;         // into FJobs, once the first byte arrived
    TBytes Received;           // the whole stream so far
    size_t Scanned = 0;        // bytes of Received already split into commands
    TBytes Pending;            // answers to send
    bool Finished = false;     // Serve has returned; the thread only waits to be joined (FMutex)
    bool EndsWithCut = false;  // the last whole command received was a paper cut
    bool Announced = false;    // the job's line has gone to the log
};

namespace {

// Replaces `path` in one step so a reader never sees half a file.
void WriteWhole(const fs::path& path, std::string_view bytes) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return;  // a full disk loses the rendering, never the connection
    }
    std::error_code ignored;
    fs::rename(temporary, path, ignored);
}

// The picture of a job beside its .bin; drawn only when a ticket is whole (cut or closed), as it
// costs far more than the text form.
void WritePreview(const fs::path& binPath, const TBytes& received) {
    if (binPath.empty()) return;
    fs::path png = binPath;
    try {
        WriteWhole(png.replace_extension(".png"), preview::RenderEscPosPng(received));
    } catch (const std::exception&) {
        // Out of memory for the picture: the job's bytes and text are kept all the same.
    }
}

}  // namespace

TVirtualPrinter::TVirtualPrinter(TVirtualPrinterOptions options) : FOptions(std::move(options)) {}

TVirtualPrinter::~TVirtualPrinter() {
    try {
        Stop();
    } catch (...) {
    }
}

int TVirtualPrinter::NextJobNumber() const {
    // Continue after the jobs a previous run left in the folder, so nothing is overwritten.
    int highest = 0;
    if (FOptions.OutDir.empty()) return 1;
    const std::string prefix = FOptions.Name.empty() ? "" : FOptions.Name + "-";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(FOptions.OutDir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".bin") != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        highest = std::max(highest, std::stoi(digits));
    }
    return highest + 1;
}

void TVirtualPrinter::Start() {
    std::lock_guard lock(FMutex);
    if (FListener != kNoSocket) return;
    const std::string host = RequireLoopback(FOptions.Host);
    if (!FOptions.OutDir.empty()) {
        std::error_code error;
        fs::create_directories(FOptions.OutDir, error);
        if (error) {
            throw ERuveloError(Format("Impressora virtual: não foi possível criar a pasta %s: %s",
                                      FOptions.OutDir.string().c_str(), error.message().c_str()));
        }
        if (FJobs.empty()) FNextNumber = NextJobNumber();
    }
    auto wake = std::make_unique<TWakeUp>();
    FListener = ListenOn(host, FOptions.Port);  // a restart keeps the port
    FWake = std::move(wake);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TVirtualPrinter::Stop() {
    std::vector<std::shared_ptr<TConnection>> connections;
    {
        std::lock_guard lock(FMutex);
        if (FListener == kNoSocket) return;
        FWake->Raise();
    }
    // The accept thread joins finished connections itself, so take the list once it has ended.
    if (FAcceptThread.joinable()) FAcceptThread.join();
    {
        std::lock_guard lock(FMutex);
        CloseSocket(FListener);  // refuse new connections at once, as a switched-off printer does
        connections = FConnections;
    }
    for (auto& connection : connections) {
        if (connection->Thread.joinable()) connection->Thread.join();
    }
    std::lock_guard lock(FMutex);
    FConnections.clear();
    FWake.reset();
    FChanged.notify_all();
}

bool TVirtualPrinter::Running() const {
    std::lock_guard lock(FMutex);
    return FListener != kNoSocket;
}

int TVirtualPrinter::Port() const {
    std::lock_guard lock(FMutex);
    return FOptions.Port;
}

void TVirtualPrinter::SetPaperOut(bool value) {
    std::lock_guard lock(FMutex);
    FPaperOut = value;
}

std::vector<TPrintJob> TVirtualPrinter::Jobs() const {
    std::lock_guard lock(FMutex);
    return FJobs;
}

size_t TVirtualPrinter::JobCount() const {
    std::lock_guard lock(FMutex);
    return FJobs.size();
}

bool TVirtualPrinter::WaitForJobs(size_t count, std::chrono::milliseconds timeout,
                                  bool closed) const {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] {
        if (FJobs.size() < count) return false;
        return !closed || std::count_if(FJobs.begin(), FJobs.end(), [](const TPrintJob& job) {
                              return job.Closed;
                          }) >= static_cast<std::ptrdiff_t>(count);
    });
}

void TVirtualPrinter::AcceptLoop() {
    while (FWake->WaitReadable(FListener)) {
        const TSocketHandle fd = AcceptOn(FListener);
        if (fd == kNoSocket) continue;
        auto connection = std::make_shared<TConnection>();
        connection->Fd = fd;
        std::lock_guard lock(FMutex);
        // Join the threads of connections that ended, so a printer that runs for days does not
        // collect one finished thread per ticket.
        for (auto it = FConnections.begin(); it != FConnections.end();) {
            if ((*it)->Finished) {
                (*it)->Thread.join();
                it = FConnections.erase(it);
            } else {
                ++it;
            }
        }
        FConnections.push_back(connection);
        connection->Thread = std::thread([this, connection] { Serve(connection); });
    }
}

void TVirtualPrinter::Serve(std::shared_ptr<TConnection> connection) {
    char buffer[16384];
    // A raised wake-up is Stop: the printer is switched off.
    while (FWake->WaitReadable(connection->Fd)) {
        const long got = ReceiveFrom(connection->Fd, buffer, sizeof buffer);
        if (got <= 0) break;
        Receive(*connection, std::string_view(buffer, static_cast<size_t>(got)));
        Reply(*connection);
        // The service keeps its port open after a ticket until the next one, so a ticket is
        // announced when it ends with the cut, not only when the connection closes.
        if (connection->EndsWithCut && connection->Scanned == connection->Received.size()) {
            Announce(*connection);
        }
    }
    CloseSocket(connection->Fd);
    {
        std::lock_guard lock(FMutex);
        if (connection->JobIndex >= 0) {
            TPrintJob& job = FJobs[static_cast<size_t>(connection->JobIndex)];
            job.Closed = true;
            if (!connection->EndsWithCut || connection->Scanned != connection->Received.size()) {
                WritePreview(job.BinPath, connection->Received);
            }
        }
        FChanged.notify_all();
    }
    Announce(*connection);
    std::lock_guard lock(FMutex);
    connection->Finished = true;
}

void TVirtualPrinter::Announce(TConnection& connection) {
    if (connection.Announced || !FOptions.Log) return;
    std::string line;
    {
        std::lock_guard lock(FMutex);
        if (connection.JobIndex < 0) return;
        const TPrintJob& job = FJobs[static_cast<size_t>(connection.JobIndex)];
        line = Format("Impressora virtual %s: trabalho %d recebido (%zu bytes)%s%s",
                      FOptions.Name.c_str(), job.Number, connection.Received.size(),
                      job.TxtPath.empty() ? "" : " -> ", job.TxtPath.string().c_str());
    }
    connection.Announced = true;
    FOptions.Log(line);
}

void TVirtualPrinter::Receive(TConnection& connection, std::string_view bytes) {
    connection.Received.append(bytes);
    // Answer every complete real-time request at a command boundary, as the stream arrives.
    bool paperOut;
    {
        std::lock_guard lock(FMutex);
        paperOut = FPaperOut;
    }
    TEscPosPiece piece;
    while (connection.Scanned < connection.Received.size() &&
           ScanEscPos(connection.Received, connection.Scanned, piece)) {
        connection.EndsWithCut = piece.Kind == TEscPosPiece::TKind::Control && piece.Length >= 3 &&
                                 connection.Received[connection.Scanned] == 0x1D &&
                                 connection.Received[connection.Scanned + 1] == 'V';
        connection.Scanned += piece.Length;
        if (piece.Kind == TEscPosPiece::TKind::StatusRequest) {
            // Bits 1 and 4 are always set; paper out shows as off-line (printer status), paper
            // end (off-line cause) and paper end sensed (paper sensor).
            unsigned char status = 0x12;
            if (piece.Parameter == 1) status = paperOut ? 0x1E : 0x16;
            if (piece.Parameter == 2 && paperOut) status = 0x32;
            if (piece.Parameter == 4 && paperOut) status = 0x72;
            connection.Pending += static_cast<char>(status);
        } else if (piece.Length == 3 && connection.Received[connection.Scanned - 3] == 0x1D &&
                   connection.Received[connection.Scanned - 2] == 'r') {
            // Paper sensor status, answered in sequence: the service's proof that the ticket
            // before it was taken. Bits 2 and 3: roll paper end.
            connection.Pending += static_cast<char>(paperOut ? 0x0F : 0x00);
        } else if (piece.Kind == TEscPosPiece::TKind::InfoRequest) {
            switch (piece.Parameter) {
                case 0x42:
                    connection.Pending += std::string("_Ruvelo\0", 8);
                    break;
                case 0x41:
                    connection.Pending += std::string("_1.00\0", 6);
                    break;
                case 0x43:
                    connection.Pending += std::string("_Impressora Virtual\0", 20);
                    break;
                case 0x44:
                    connection.Pending += std::string("_RV0001\0", 8);
                    break;
                case 0x32:
                    connection.Pending += '\x02';
                    break;  // autocutter, no cheque station
                case 1:
                    connection.Pending += '\x20';
                    break;
                case 2:
                    connection.Pending += '\x02';
                    break;
                case 3:
                    connection.Pending += '\x64';
                    break;
                default:
                    break;
            }
        }
    }

    std::lock_guard lock(FMutex);
    if (connection.JobIndex < 0) {
        TPrintJob job;
        for (;;) {
            job.Number = FNextNumber++;
            if (FOptions.OutDir.empty()) break;
            const std::string stem =
                (FOptions.Name.empty() ? "" : FOptions.Name + "-") + Format("%04d", job.Number);
            job.BinPath = FOptions.OutDir / (stem + ".bin");
            job.TxtPath = FOptions.OutDir / (stem + ".txt");
            // Another printer writing to the same folder may have taken the number meanwhile.
            std::error_code error;
            if (!fs::exists(job.BinPath, error)) break;
        }
        connection.JobIndex = static_cast<int>(FJobs.size());
        FJobs.push_back(std::move(job));
    }
    TPrintJob& job = FJobs[static_cast<size_t>(connection.JobIndex)];
    job.Bytes = connection.Received;
    if (!job.BinPath.empty()) {
        std::ofstream bin(job.BinPath, std::ios::binary | std::ios::app);
        bin.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        WriteWhole(job.TxtPath, RenderEscPos(connection.Received));
        if (connection.EndsWithCut && connection.Scanned == connection.Received.size()) {
            WritePreview(job.BinPath, connection.Received);
        }
    }
    FChanged.notify_all();
}

void TVirtualPrinter::Reply(TConnection& connection) {
    size_t sent = 0;
    while (sent < connection.Pending.size()) {
        const long n = SendTo(connection.Fd, connection.Pending.data() + sent,
                              connection.Pending.size() - sent);
        if (n <= 0) break;  // the peer went away; its bytes are already kept
        sent += static_cast<size_t>(n);
    }
    connection.Pending.clear();
}

}  // namespace ruvelo::simulator
