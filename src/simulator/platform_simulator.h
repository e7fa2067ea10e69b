// A loopback stand-in for the ordering platform's REST API, for tests and the demo. It answers the
// five paths of the service with the platform's JSON and keeps the platform's state: orders are
// new until "request-print" queues them; each "accept" confirms the order's first unconfirmed
// document (the service confirms after every printed document, in order), the print queue lists
// only unconfirmed documents, and the order leaves the queue with its last one. Control endpoints
// under /_control/ create orders, change the printing configuration, inject faults and report
// counts; they carry no authentication, which is why the simulator listens on loopback only.
//
// Control endpoints (JSON bodies; all answer JSON):
//   POST /_control/orders         {"service_type_id":1, "count":1,
//                                  "documents":[{"printing_group_id":1, "text":"<n>x</n>",
//                                                "printer":"..."}]}   -> {"ids":[...]}
//                                 without "documents", realistic tickets for every group.
//   POST /_control/configuration  the whole printing-configuration answer to serve from now on
//   GET  /_control/configuration
//   POST /_control/faults         {"operation":"accept", "status":500, "count":2, "delay_ms":0,
//                                  "gzip":false, "malformed":false, "duplicate":false,
//                                  "body_bytes":0}   (operation "*" matches all)
//   DELETE /_control/faults
//   GET  /_control/state          counts and the order ids by stage
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"

namespace ruvelo::simulator {

class THttpServer;
struct THttpRequest;
struct THttpResponse;

// The five operations, by the names the control endpoints use.
inline constexpr const char* kOpConfiguration = "printing-configuration";
inline constexpr const char* kOpNewOrders = "new";
inline constexpr const char* kOpRequestPrint = "request-print";
inline constexpr const char* kOpPrintQueue = "print-queue";
inline constexpr const char* kOpAccept = "accept";

struct TSimulatorOptions {
    std::string Host = "127.0.0.1";         // IPv4 loopback only
    int Port = 0;                           // 0 picks a free port
    std::string Token = "token-simulador";  // the only "Authorization" value accepted
    // Demo mode: a new realistic order every interval (alternating indoor and delivery); 0 = off.
    std::chrono::milliseconds NewOrderInterval{0};
    unsigned Seed = 42;  // order contents are drawn from this seed
};

struct TSimulatorDocument {
    std::string printer;  // carried to the service, unused by it
    TBytes Text;          // the document in the tag language, Windows-1252 (sent in Base64)
    int printing_group_id = 0;
    bool SendAsIs = false;  // Text goes out as the "document" value unencoded (broken Base64)
};

// A fault served instead of (or on top of) the normal answer of the next `Count` matching calls.
struct TSimulatorFault {
    std::string Operation = "*";  // one of the kOp names, or "*"
    int Status = 0;               // non-zero: answer this status and change nothing
    int Count = 1;
    int DelayMs = 0;         // wait before answering
    bool Gzip = false;       // gzip the body and say so in "Content-Encoding: gzip"
    bool Malformed = false;  // answer 200 with a truncated JSON body
    bool Duplicate = false;  // the print queue lists every order twice
    size_t BodyBytes = 0;    // with Status: an error body of at least this many bytes
};

struct TSimulatorState {
    int OrdersCreated = 0;
    int OrdersRequestPrinted = 0;  // orders moved from new to the print queue
    int OrdersAccepted = 0;        // orders that left the print queue
    int AcceptCalls = 0;           // accept calls answered 200
    int RequestPrintCalls = 0;     // request-print calls answered 200
    int Unauthorized = 0;          // calls refused with 401
    int FaultsServed = 0;
    std::map<std::string, int> Calls;        // every authorised call per operation, faults included
    std::vector<int> New, Queued, Accepted;  // order ids by stage
};

class TPlatformSimulator final {
public:
    explicit TPlatformSimulator(TSimulatorOptions options = {});
    ~TPlatformSimulator();  // stops
    TPlatformSimulator(const TPlatformSimulator&) = delete;
    TPlatformSimulator& operator=(const TPlatformSimulator&) = delete;

    // Binds and serves on a thread of its own. Throws ERuveloError when the host is not loopback
    // or the port cannot be bound.
    void Start();
    void Stop();  // safe to call twice; interrupts injected delays
    int Port() const;
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT", the service's API base URL

    // The printing-configuration answer. The default enables printing and automatic acceptance of
    // both kinds with one copy and has one printing group (id 1, "Cozinha", 48 columns, no path).
    static nlohmann::json DefaultConfiguration();
    void SetConfiguration(nlohmann::json configuration);
    nlohmann::json Configuration() const;

    // Adds a new order with realistic tickets: a kitchen ticket for the first printing group and a
    // customer receipt for every other group, each at the group's columns. Returns its id.
    int CreateOrder(int serviceTypeId);
    // Adds a new order with the given documents. Returns its id.
    int AddOrder(int serviceTypeId, std::vector<TSimulatorDocument> documents);

    void InjectFault(const TSimulatorFault& fault);
    void ClearFaults();
    TSimulatorState State() const;

private:
    struct TOrder;
    struct TReply;
    void Handle(const THttpRequest& request, THttpResponse& response);
    TReply Serve(const std::string& operation, const std::string& authorization, int orderId);
    TReply Normal(const std::string& operation, int orderId);
    nlohmann::json StateJson() const;
    void DemoLoop();
    int AddOrderLocked(int serviceTypeId, std::vector<TSimulatorDocument> documents);

    TSimulatorOptions FOptions;
    std::unique_ptr<THttpServer> FServer;
    std::thread FDemoThread;
    mutable std::mutex FMutex;
    std::condition_variable FStopSignal;
    bool FStopping = false;
    bool FRunning = false;
    nlohmann::json FConfiguration;
    std::vector<TOrder> FOrders;
    std::vector<TSimulatorFault> FFaults;
    TSimulatorState FCounts;
    std::mt19937 FRandom;
    int FNextId = 1001;
};

}  // namespace ruvelo::simulator
