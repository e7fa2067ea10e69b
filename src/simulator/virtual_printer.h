// A thermal printer on a loopback TCP port for tests and the demo: it keeps every connection's
// bytes as a numbered job (a .bin file with the raw bytes, a .txt file with a readable rendering
// and a .png picture of the paper) and answers the real-time status and information requests as a
// printer with paper and an autocutter does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "simulator/printer_socket.h"

namespace ruvelo::simulator {

struct TVirtualPrinterOptions {
    std::string Host = "127.0.0.1";  // must be a loopback address
    int Port = 0;                    // 0 picks a free port at the first Start
    std::filesystem::path OutDir;    // created when missing; empty keeps jobs in memory only
    std::string Name;                // file prefix ("cozinha" gives cozinha-0001.bin); may be empty
    // Receives one line per job, when it ends with a paper cut or its connection closes; called
    // from the printer's threads. May be empty.
    std::function<void(const std::string&)> Log;
};

struct TPrintJob {
    int Number = 0;  // 1, 2, ... continuing after the jobs already in OutDir
    TBytes Bytes;    // everything the connection sent, status requests included
    std::filesystem::path BinPath, TxtPath;  // empty without OutDir
    bool Closed = false;                     // the connection has ended
};

class TVirtualPrinter final {
public:
    explicit TVirtualPrinter(TVirtualPrinterOptions options);
    ~TVirtualPrinter();  // stops
    TVirtualPrinter(const TVirtualPrinter&) = delete;
    TVirtualPrinter& operator=(const TVirtualPrinter&) = delete;

    // Listens (again, on the same port after a Stop). Throws ERuveloError when the address is not
    // loopback, the port cannot be bound or OutDir cannot be created.
    void Start();
    // Closes the listener and every open connection and waits for their threads. A stopped
    // printer refuses connections as a switched-off one does. Safe to call twice.
    void Stop();
    bool Running() const;

    int Port() const;
    // While set, the status answers report the paper end (the printer is off-line, no paper).
    void SetPaperOut(bool value);

    // Snapshots; jobs are connections that sent at least one byte, in order of their first byte.
    std::vector<TPrintJob> Jobs() const;
    size_t JobCount() const;
    // Waits until at least `count` jobs exist (and, with `closed`, have ended). False on time-out.
    bool WaitForJobs(size_t count, std::chrono::milliseconds timeout, bool closed = false) const;

private:
    struct TConnection;
    void AcceptLoop();
    void Serve(std::shared_ptr<TConnection> connection);
    void Receive(TConnection& connection, std::string_view bytes);
    void Reply(TConnection& connection);
    void Announce(TConnection& connection);
    int NextJobNumber() const;

    TVirtualPrinterOptions FOptions;
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::vector<TPrintJob> FJobs;
    std::vector<std::shared_ptr<TConnection>> FConnections;
    TSocketHandle FListener = kNoSocket;
    std::unique_ptr<TWakeUp> FWake;  // raised by Stop; a new one for every Start
    std::thread FAcceptThread;
    bool FPaperOut = false;
    int FNextNumber = 1;
};

}  // namespace ruvelo::simulator
