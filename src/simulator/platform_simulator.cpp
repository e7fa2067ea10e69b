// The simulated platform: a small asio HTTP server hands every request to Handle; one mutex
// guards the orders, the configuration, the faults and the counts.
#include "simulator/platform_simulator.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "core/local_time.h"
#include "posprinter/text_routines.h"
#include "simulator/http_server.h"
#include "simulator/listen_address.h"
#include "simulator/ticket_builder.h"

namespace ruvelo::simulator {

using nlohmann::json;

// Orders stay in FOrders in creation order and are never removed. Stage only moves forward, New to
// Queued to Accepted, and only in Normal.
struct TPlatformSimulator::TOrder {
    enum class TStage { New, Queued, Accepted };
    int Id = 0;
    int ServiceTypeId = 1;
    TStage Stage = TStage::New;
    std::vector<TSimulatorDocument> Documents;
    // The print queue lists Documents from this index on.
    size_t Confirmed = 0;  // documents confirmed so far, from the first one
};

// The answer Serve builds while FMutex is held. Gzip is only a flag here; Handle compresses after
// the lock is released.
struct TPlatformSimulator::TReply {
    int Status = 200;
    std::string Body;
    bool Gzip = false;
    int DelayMs = 0;
};

namespace {

const char kJson[] = "application/json; charset=utf-8";

// windowBits 15 + 16 makes deflate write a gzip wrapper instead of a zlib one. The output buffer
// is sized by deflateBound plus a margin, so one Z_FINISH call can finish the stream, and the
// resize trims it to the bytes actually written.
std::string Gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ERuveloError("Simulador: zlib indisponível");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // The result is checked only after deflateEnd, so the stream is freed even when compression
    // fails.
    if (result != Z_STREAM_END) throw ERuveloError("Simulador: falha ao compactar a resposta");
    return out;
}

// Local time as day/month/year hour:minute, given to RandomTicketOrder as the order time.
std::string Now() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = LocalTimeFields(now);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return text;
}

std::string ErrorBody(const std::string& message) { return json{{"error", message}}.dump(); }

// Reads a JSON control body; an empty body is an empty object.
bool ParseBody(const THttpRequest& request, THttpResponse& response, json& out) {
    // A body of only whitespace counts as empty, so a bare POST works.
    if (request.Body.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = json::object();
        return true;
    }
    // With exceptions off, bad JSON comes back as a discarded value instead of throwing. Arrays
    // and scalars are refused as well, so callers can use value() on the result.
    out = json::parse(request.Body, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        response.Status = 400;
        response.Body = ErrorBody("corpo JSON inválido");
        return false;
    }
    return true;
}

}  // namespace

// FRandom is seeded from the options, so a given Seed makes CreateOrder draw the same order
// contents in the same sequence.
TPlatformSimulator::TPlatformSimulator(TSimulatorOptions options)
    : FOptions(std::move(options)),
      FConfiguration(DefaultConfiguration()),
      FRandom(FOptions.Seed) {}

// The exception is swallowed because a destructor must not throw.
TPlatformSimulator::~TPlatformSimulator() {
    try {
        Stop();
    } catch (...) {
    }
}

json TPlatformSimulator::DefaultConfiguration() {
    return json{{"printing_configuration",
                 {{"printing_service_enabled", true},
                  {"indoor_auto_accept", true},
                  {"indoor_play_sound", true},
                  {"indoor_num_copies", 1},
                  {"delivery_auto_accept", true},
                  {"delivery_play_sound", true},
                  {"delivery_num_copies", 1}}},
                {"printing_groups", json::array({{{"id", 1},
                                                  {"name", "Cozinha"},
                                                  {"printer_path", ""},
                                                  {"columns", 48},
                                                  {"template", "cozinha"},
                                                  {"default", true}}})}};
}

// Holds FMutex for the whole start. The host is checked before any server exists, so a
// non-loopback host throws without binding. With Port 0, the port stored back is the one actually
// bound, and Port() and BaseUrl() report it.
void TPlatformSimulator::Start() {
    std::lock_guard lock(FMutex);
    if (FRunning) return;
    const std::string host = RequireLoopback(FOptions.Host);
    FServer =
        std::make_unique<THttpServer>([this](const THttpRequest& request, THttpResponse& response) {
            Handle(request, response);
        });
    FOptions.Port = FServer->Start(host, FOptions.Port);
    FOptions.Host = host;
    FStopping = false;
    FRunning = true;
    if (FOptions.NewOrderInterval.count() > 0) FDemoThread = std::thread([this] { DemoLoop(); });
}

// The flag is set and notified under the lock so DemoLoop's wait sees it. The server stop and the
// join run without the lock because both the request handler and DemoLoop take FMutex; holding it
// here would deadlock them.
void TPlatformSimulator::Stop() {
    {
        std::lock_guard lock(FMutex);
        if (!FRunning) return;
        FStopping = true;
        FStopSignal.notify_all();
    }
    FServer->Stop();
    if (FDemoThread.joinable()) FDemoThread.join();
    std::lock_guard lock(FMutex);
    FServer.reset();
    FRunning = false;
}

int TPlatformSimulator::Port() const {
    std::lock_guard lock(FMutex);
    return FOptions.Port;
}

std::string TPlatformSimulator::BaseUrl() const {
    std::lock_guard lock(FMutex);
    return Format("http://%s:%d", FOptions.Host.c_str(), FOptions.Port);
}

void TPlatformSimulator::SetConfiguration(json configuration) {
    std::lock_guard lock(FMutex);
    FConfiguration = std::move(configuration);
}

json TPlatformSimulator::Configuration() const {
    std::lock_guard lock(FMutex);
    return FConfiguration;
}

// The caller must hold FMutex. Ids count up by one from FNextId's start of 1001, and each order
// starts as New.
int TPlatformSimulator::AddOrderLocked(int serviceTypeId,
                                       std::vector<TSimulatorDocument> documents) {
    TOrder order;
    order.Id = FNextId++;
    order.ServiceTypeId = serviceTypeId;
    order.Documents = std::move(documents);
    FOrders.push_back(std::move(order));
    ++FCounts.OrdersCreated;
    return FOrders.back().Id;
}

int TPlatformSimulator::AddOrder(int serviceTypeId, std::vector<TSimulatorDocument> documents) {
    std::lock_guard lock(FMutex);
    return AddOrderLocked(serviceTypeId, std::move(documents));
}

int TPlatformSimulator::CreateOrder(int serviceTypeId) {
    std::lock_guard lock(FMutex);
    // FNextId is passed as the ticket number. Because the lock is held until AddOrderLocked, it
    // matches the id the order receives.
    const TTicketOrder ticket = RandomTicketOrder(FNextId, serviceTypeId, Now(), FRandom);
    std::vector<TSimulatorDocument> documents;
    const json* groups = nullptr;
    // contains is checked first because the non-const operator[] used here would insert a missing
    // key into FConfiguration.
    if (FConfiguration.is_object() && FConfiguration.contains("printing_groups") &&
        FConfiguration["printing_groups"].is_array()) {
        groups = &FConfiguration["printing_groups"];
    }
    // With no usable groups, the order gets one kitchen ticket at 48 columns, with printer "" and
    // group id 1.
    if (groups == nullptr || groups->empty()) {
        documents.push_back({"", BuildKitchenTicket(ticket, 48), 1});
    } else {
        bool first = true;
        for (const json& group : *groups) {
            // The configuration may hold anything a test sent; odd members fall back to defaults.
            auto member = [&group](const char* key) -> const json* {
                // Guarded by contains because the const operator[] requires the key to exist.
                return group.is_object() && group.contains(key) ? &group[key] : nullptr;
            };
            const json* idMember = member("id");
            const json* columnsMember = member("columns");
            const json* nameMember = member("name");
            // Wrongly typed members fall back: {"id":"2","columns":"40"} gives id 0 and 48
            // columns.
            const int id = idMember && idMember->is_number_integer() ? idMember->get<int>() : 0;
            const int columns = columnsMember && columnsMember->is_number_integer()
                                    ? columnsMember->get<int>()
                                    : 48;
            const std::string name =
                nameMember && nameMember->is_string() ? nameMember->get<std::string>() : "";
            // The first group in the configuration gets the kitchen ticket and every later one
            // gets a customer receipt. Three groups give kitchen, receipt, receipt.
            documents.push_back({name,
                                 first ? BuildKitchenTicket(ticket, columns)
                                       : BuildCustomerReceipt(ticket, columns),
                                 id});
            first = false;
        }
    }
    return AddOrderLocked(serviceTypeId, std::move(documents));
}

void TPlatformSimulator::InjectFault(const TSimulatorFault& fault) {
    std::lock_guard lock(FMutex);
    // A fault with Count 0 or less is dropped.
    if (fault.Count > 0) FFaults.push_back(fault);
}

void TPlatformSimulator::ClearFaults() {
    std::lock_guard lock(FMutex);
    FFaults.clear();
}

TSimulatorState TPlatformSimulator::State() const {
    std::lock_guard lock(FMutex);
    // Copies the counts, then adds each order's id to its stage's list, in creation order.
    TSimulatorState state = FCounts;
    for (const TOrder& order : FOrders) {
        switch (order.Stage) {
            case TOrder::TStage::New:
                state.New.push_back(order.Id);
                break;
            case TOrder::TStage::Queued:
                state.Queued.push_back(order.Id);
                break;
            case TOrder::TStage::Accepted:
                state.Accepted.push_back(order.Id);
                break;
        }
    }
    return state;
}

// State takes the lock itself, so this method takes none.
json TPlatformSimulator::StateJson() const {
    const TSimulatorState state = State();
    return json{{"orders_created", state.OrdersCreated},
                {"orders_request_printed", state.OrdersRequestPrinted},
                {"orders_accepted", state.OrdersAccepted},
                {"accept_calls", state.AcceptCalls},
                {"request_print_calls", state.RequestPrintCalls},
                {"unauthorized", state.Unauthorized},
                {"faults_served", state.FaultsServed},
                {"calls", state.Calls},
                {"new", state.New},
                {"queued", state.Queued},
                {"accepted", state.Accepted}};
}

// The answer to one call of the service, with the faults applied. Runs under FMutex.
TPlatformSimulator::TReply TPlatformSimulator::Serve(const std::string& operation,
                                                     const std::string& authorization,
                                                     int orderId) {
    // A refused call is not counted in Calls and consumes no fault.
    if (authorization != FOptions.Token) {
        ++FCounts.Unauthorized;
        return {401, ErrorBody("Token inválido"), false, 0};
    }
    ++FCounts.Calls[operation];
    // The first fault in injection order that matches wins. A "*" fault injected earlier shadows a
    // specific one injected later.
    auto fault = std::find_if(FFaults.begin(), FFaults.end(), [&](const TSimulatorFault& f) {
        return f.Operation == "*" || f.Operation == operation;
    });
    if (fault == FFaults.end()) return Normal(operation, orderId);

    const TSimulatorFault applied = *fault;
    // The fault is copied before the decrement because erase invalidates the iterator.
    if (--fault->Count <= 0) FFaults.erase(fault);
    ++FCounts.FaultsServed;
    TReply reply;
    // A Status fault never reaches Normal, so the order state is left as it was. BodyBytes pads
    // with spaces: body_bytes 1000 turns the short error JSON into 1000 bytes that still parse.
    if (applied.Status != 0) {
        reply = {applied.Status, ErrorBody(Format("falha simulada %d", applied.Status)), false, 0};
        if (reply.Body.size() < applied.BodyBytes) reply.Body.resize(applied.BodyBytes, ' ');
    } else {
        // Without a Status, the normal answer and its state change both happen; the other flags
        // only alter how that answer goes out.
        reply = Normal(operation, orderId);
    }
    // The queue answer is re-parsed and each order is appended once more, so orders [1001, 1002]
    // become [1001, 1002, 1001, 1002].
    if (applied.Duplicate && operation == kOpPrintQueue) {
        json answer = json::parse(reply.Body);
        json& orders = answer["orders"];
        const json once = orders;
        for (const json& order : once) orders.push_back(order);
        reply.Body = answer.dump();
    }
    // Keeps the first half of the body and adds an unclosed fragment, so the text never parses. A
    // 40-byte body keeps 20 bytes; the status is unchanged.
    if (applied.Malformed)
        reply.Body = reply.Body.substr(0, reply.Body.size() / 2) + "{\"orders\": [";
    reply.Gzip = applied.Gzip;
    reply.DelayMs = applied.DelayMs;
    return reply;
}

// Runs under FMutex, reached only through Serve.
TPlatformSimulator::TReply TPlatformSimulator::Normal(const std::string& operation, int orderId) {
    // The configuration is served as stored, whatever shape a test gave it.
    if (operation == kOpConfiguration) return {200, FConfiguration.dump(), false, 0};
    if (operation == kOpNewOrders || operation == kOpPrintQueue) {
        const bool queue = operation == kOpPrintQueue;
        json orders = json::array();
        for (const TOrder& order : FOrders) {
            // "new" lists New orders without documents. "print-queue" lists Queued orders with
            // their unconfirmed documents.
            if (order.Stage != (queue ? TOrder::TStage::Queued : TOrder::TStage::New)) continue;
            json item{{"id", order.Id}, {"service_type_id", order.ServiceTypeId}};
            if (queue) {
                json documents = json::array();
                // With 3 documents and Confirmed 1, indices 1 and 2 are listed. Text is
                // Base64-encoded unless SendAsIs.
                for (size_t i = order.Confirmed; i < order.Documents.size(); ++i) {
                    const TSimulatorDocument& document = order.Documents[i];
                    documents.push_back(
                        {{"printer", document.printer},
                         {"document",
                          document.SendAsIs ? document.Text : Base64Encode(document.Text)},
                         {"printing_group_id", document.printing_group_id}});
                }
                item["documents"] = std::move(documents);
            }
            orders.push_back(std::move(item));
        }
        return {200, json{{"orders", std::move(orders)}}.dump(), false, 0};
    }
    auto order = std::find_if(FOrders.begin(), FOrders.end(),
                              [&](const TOrder& o) { return o.Id == orderId; });
    if (order == FOrders.end()) {
        return {404, ErrorBody(Format("Pedido %d não encontrado", orderId)), false, 0};
    }
    if (operation == kOpRequestPrint) {
        // Only an accepted order is refused. A repeated request-print on a queued order answers
        // 200 and counts the call, but changes nothing.
        if (order->Stage == TOrder::TStage::Accepted) {
            return {409, ErrorBody(Format("Pedido %d já confirmado", orderId)), false, 0};
        }
        ++FCounts.RequestPrintCalls;
        if (order->Stage == TOrder::TStage::New) {
            order->Stage = TOrder::TStage::Queued;
            ++FCounts.OrdersRequestPrinted;
        }
        return {200, json{{"id", orderId}, {"status", "queued"}}.dump(), false, 0};
    }
    // accept: the service confirms after each printed document, in the queue's order, and the
    // call names only the order. Each accept therefore confirms the order's first unconfirmed
    // document, the queue lists only the unconfirmed ones, and the order leaves the queue with its
    // last document. A document whose printer was down stays listed; a later accept is harmless.
    if (order->Stage == TOrder::TStage::New) {
        return {409, ErrorBody(Format("Pedido %d não está na fila de impressão", orderId)), false,
                0};
    }
    ++FCounts.AcceptCalls;
    // max(1, size) makes an order with no documents leave the queue on its first accept. With 2
    // documents, the first accept leaves Confirmed 1 and the order queued; the second reaches 2 >=
    // 2 and accepts it. An accept on an already accepted order answers 200 and changes only
    // AcceptCalls.
    if (order->Stage == TOrder::TStage::Queued &&
        ++order->Confirmed >= std::max<size_t>(1, order->Documents.size())) {
        order->Stage = TOrder::TStage::Accepted;
        ++FCounts.OrdersAccepted;
    }
    return {200, json{{"id", orderId}, {"status", "accepted"}}.dump(), false, 0};
}

// Runs on the server's thread. Only the lambda below and the locking helpers touch shared state.
void TPlatformSimulator::Handle(const THttpRequest& request, THttpResponse& response) {
    response.ContentType = kJson;
    const std::string& method = request.Method;
    const std::string& path = request.Path;
    // The lock covers only Serve, so gzip compression runs outside FMutex. The header name is
    // lower case because the server lowers header names.
    auto platform = [&](const std::string& operation, int orderId) {
        TReply reply;
        {
            std::lock_guard lock(FMutex);
            reply = Serve(operation, request.Header("authorization"), orderId);
        }
        response.Status = reply.Status;
        response.DelayMs = reply.DelayMs;
        if (reply.Gzip) {
            response.ContentEncoding = "gzip";
            response.Body = Gzip(reply.Body);
        } else {
            response.Body = reply.Body;
        }
    };
    // Compiled once. regex_match must cover the whole path, and -?\d+ lets a negative id reach the
    // 404 from Normal.
    static const std::regex orderPath(R"(/orders/(-?\d+)/(request-print|accept))");
    std::smatch match;
    if (method == "GET" && path == "/stores/printing-configuration") {
        platform(kOpConfiguration, 0);
    } else if (method == "GET" && path == "/orders/new") {
        platform(kOpNewOrders, 0);
    } else if (method == "GET" && path == "/orders/print-queue") {
        platform(kOpPrintQueue, 0);
    } else if (method == "POST" && std::regex_match(path, match, orderPath)) {
        int orderId = 0;
        try {
            // stoi throws out_of_range on an id too long for an int, such as
            // /orders/99999999999/accept. That request is answered 404 here, before any token
            // check.
            orderId = std::stoi(match[1].str());
        } catch (const std::exception&) {
            response.Status = 404;
            response.Body = ErrorBody("Pedido inexistente");
            return;
        }
        platform(match[2].str() == "accept" ? kOpAccept : kOpRequestPrint, orderId);
    } else if (method == "GET" && path == "/_control/state") {
        // The control endpoints take no token.
        response.Body = StateJson().dump();
    } else if (method == "GET" && path == "/_control/configuration") {
        response.Body = Configuration().dump();
    } else if (method == "POST" && path == "/_control/configuration") {
        json body;
        if (!ParseBody(request, response, body)) return;
        // Any JSON object is stored; CreateOrder copes with odd group members.
        SetConfiguration(body);
        response.Body = body.dump();
    } else if (method == "POST" && path == "/_control/orders") {
        json body;
        if (!ParseBody(request, response, body)) return;
        try {
            // value throws type_error when a member has the wrong type; the catch below turns that
            // into a 400.
            const int type = body.value("service_type_id", 1);
            const int count = body.value("count", 1);
            if (count < 1 || count > 1000) throw ERuveloError("count fora de 1..1000");
            json ids = json::array();
            for (int i = 0; i < count; ++i) {
                // Each of the count orders takes the lock on its own, so demo orders may
                // interleave and the ids need not be consecutive. When "documents" is given, every
                // order gets the same documents, with the text converted from UTF-8 to
                // Windows-1252 and the group id defaulting to 1.
                if (!body.contains("documents")) {
                    ids.push_back(CreateOrder(type));
                    continue;
                }
                std::vector<TSimulatorDocument> documents;
                for (const json& document : body.at("documents")) {
                    documents.push_back({document.value("printer", ""),
                                         Utf8ToCp1252(document.value("text", "")),
                                         document.value("printing_group_id", 1)});
                }
                ids.push_back(AddOrder(type, std::move(documents)));
            }
            response.Body = json{{"ids", ids}}.dump();
        } catch (const std::exception& e) {
            response.Status = 400;
            response.Body = ErrorBody(e.what());
        }
    } else if (method == "POST" && path == "/_control/faults") {
        json body;
        if (!ParseBody(request, response, body)) return;
        try {
            TSimulatorFault fault;
            fault.Operation = body.value("operation", "*");
            fault.Status = body.value("status", 0);
            fault.Count = body.value("count", 1);
            fault.DelayMs = body.value("delay_ms", 0);
            fault.Gzip = body.value("gzip", false);
            fault.Malformed = body.value("malformed", false);
            fault.Duplicate = body.value("duplicate", false);
            fault.BodyBytes = body.value("body_bytes", static_cast<size_t>(0));
            const std::vector<std::string> known = {
                "*", kOpConfiguration, kOpNewOrders, kOpRequestPrint, kOpPrintQueue, kOpAccept};
            // The operation is checked against the known names only after every field is read.
            if (std::find(known.begin(), known.end(), fault.Operation) == known.end()) {
                throw ERuveloError("operação desconhecida: " + fault.Operation);
            }
            InjectFault(fault);
            response.Body = json{{"ok", true}}.dump();
        } catch (const std::exception& e) {
            response.Status = 400;
            response.Body = ErrorBody(e.what());
        }
    } else if (method == "DELETE" && path == "/_control/faults") {
        ClearFaults();
        response.Body = json{{"ok", true}}.dump();
    } else {
        response.Status = 404;
        response.Body = ErrorBody("Caminho desconhecido: " + method + " " + path);
    }
}

// wait_for with a predicate returns true once FStopping is set, which ends the loop. A timeout
// returns false, and the block ends to release the lock before CreateOrder takes it again.
void TPlatformSimulator::DemoLoop() {
    int serviceType = 1;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            if (FStopSignal.wait_for(lock, FOptions.NewOrderInterval,
                                     [this] { return FStopping; })) {
                return;
            }
        }
        try {
            CreateOrder(serviceType);
        } catch (const std::exception&) {
            // A demo that cannot draw one order keeps serving and tries again next time.
        }
        // Service types alternate 1, 2, 1, ...
        serviceType = serviceType == 1 ? 2 : 1;
    }
}

}  // namespace ruvelo::simulator
