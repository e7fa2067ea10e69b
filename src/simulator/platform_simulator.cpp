// The simulated platform: cpp-httplib serves the routes; one mutex guards the orders, the
// configuration, the faults and the counts.
#include "simulator/platform_simulator.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>

#include <httplib.h>

#include "posprinter/text_routines.h"
#include "simulator/listen_address.h"
#include "simulator/ticket_builder.h"

namespace ruvelo::simulator {

using nlohmann::json;

struct TPlatformSimulator::TOrder {
    enum class TStage { New, Queued, Accepted };
    int Id = 0;
    int ServiceTypeId = 1;
    TStage Stage = TStage::New;
    std::vector<TSimulatorDocument> Documents;
    size_t Confirmed = 0;  // documents confirmed so far, from the first one
};

struct TPlatformSimulator::TReply {
    int Status = 200;
    std::string Body;
    bool Gzip = false;
    int DelayMs = 0;
    int DripMs = 0;
};

namespace {

const char kJson[] = "application/json; charset=utf-8";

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
    if (result != Z_STREAM_END) throw ERuveloError("Simulador: falha ao compactar a resposta");
    return out;
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &local);
    return text;
}

std::string ErrorBody(const std::string& message) { return json{{"error", message}}.dump(); }

// Reads a JSON control body; an empty body is an empty object.
bool ParseBody(const httplib::Request& request, httplib::Response& response, json& out) {
    if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = json::object();
        return true;
    }
    out = json::parse(request.body, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        response.status = 400;
        response.set_content(ErrorBody("corpo JSON inválido"), kJson);
        return false;
    }
    return true;
}

}  // namespace

TPlatformSimulator::TPlatformSimulator(TSimulatorOptions options)
    : FOptions(std::move(options)),
      FConfiguration(DefaultConfiguration()),
      FRandom(FOptions.Seed) {}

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

void TPlatformSimulator::Start() {
    std::lock_guard lock(FMutex);
    if (FRunning) return;
    const std::string host = RequireLoopback(FOptions.Host);
    FServer = std::make_unique<httplib::Server>();
    Routes();
    int port = FOptions.Port;
    if (port == 0) {
        port = FServer->bind_to_any_port(host);
    } else if (!FServer->bind_to_port(host.c_str(), port)) {
        port = -1;
    }
    if (port <= 0) {
        FServer.reset();
        throw ERuveloError(
            Format("Simulador: não foi possível escutar em %s:%d", host.c_str(), FOptions.Port));
    }
    FOptions.Host = host;
    FOptions.Port = port;
    FStopping = false;
    FRunning = true;
    FServerThread = std::thread([server = FServer.get()] { server->listen_after_bind(); });
    // The library's stop() does nothing until its loop runs; a Stop right after Start would then
    // leave the loop running forever. Connections wait in the backlog meanwhile.
    while (!FServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (FOptions.NewOrderInterval.count() > 0) FDemoThread = std::thread([this] { DemoLoop(); });
}

void TPlatformSimulator::Stop() {
    {
        std::lock_guard lock(FMutex);
        if (!FRunning) return;
        FStopping = true;
        FStopSignal.notify_all();
    }
    FServer->stop();
    if (FServerThread.joinable()) FServerThread.join();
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
    const TTicketOrder ticket = RandomTicketOrder(FNextId, serviceTypeId, Now(), FRandom);
    std::vector<TSimulatorDocument> documents;
    const json* groups = nullptr;
    if (FConfiguration.is_object() && FConfiguration.contains("printing_groups") &&
        FConfiguration["printing_groups"].is_array()) {
        groups = &FConfiguration["printing_groups"];
    }
    if (groups == nullptr || groups->empty()) {
        documents.push_back({"", BuildKitchenTicket(ticket, 48), 1});
    } else {
        bool first = true;
        for (const json& group : *groups) {
            // The configuration may hold anything a test sent; odd members fall back to defaults.
            auto member = [&group](const char* key) -> const json* {
                return group.is_object() && group.contains(key) ? &group[key] : nullptr;
            };
            const json* idMember = member("id");
            const json* columnsMember = member("columns");
            const json* nameMember = member("name");
            const int id = idMember && idMember->is_number_integer() ? idMember->get<int>() : 0;
            const int columns = columnsMember && columnsMember->is_number_integer()
                                    ? columnsMember->get<int>()
                                    : 48;
            const std::string name =
                nameMember && nameMember->is_string() ? nameMember->get<std::string>() : "";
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
    if (fault.Count > 0) FFaults.push_back(fault);
}

void TPlatformSimulator::ClearFaults() {
    std::lock_guard lock(FMutex);
    FFaults.clear();
}

TSimulatorState TPlatformSimulator::State() const {
    std::lock_guard lock(FMutex);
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
    if (authorization != FOptions.Token) {
        ++FCounts.Unauthorized;
        return {401, ErrorBody("Token inválido"), false, 0};
    }
    ++FCounts.Calls[operation];
    auto fault = std::find_if(FFaults.begin(), FFaults.end(), [&](const TSimulatorFault& f) {
        return f.Operation == "*" || f.Operation == operation;
    });
    if (fault == FFaults.end()) return Normal(operation, orderId);

    const TSimulatorFault applied = *fault;
    if (--fault->Count <= 0) FFaults.erase(fault);
    ++FCounts.FaultsServed;
    TReply reply;
    if (applied.Status != 0) {
        reply = {applied.Status, ErrorBody(Format("falha simulada %d", applied.Status)), false, 0};
        if (reply.Body.size() < applied.BodyBytes) reply.Body.resize(applied.BodyBytes, ' ');
    } else {
        reply = Normal(operation, orderId);
    }
    if (applied.Duplicate && operation == kOpPrintQueue) {
        json answer = json::parse(reply.Body);
        json& orders = answer["orders"];
        const json once = orders;
        for (const json& order : once) orders.push_back(order);
        reply.Body = answer.dump();
    }
    reply.DripMs = applied.DripMs;
    if (applied.Malformed)
        reply.Body = reply.Body.substr(0, reply.Body.size() / 2) + "{\"orders\": [";
    reply.Gzip = applied.Gzip;
    reply.DelayMs = applied.DelayMs;
    return reply;
}

TPlatformSimulator::TReply TPlatformSimulator::Normal(const std::string& operation, int orderId) {
    if (operation == kOpConfiguration) return {200, FConfiguration.dump(), false, 0};
    if (operation == kOpNewOrders || operation == kOpPrintQueue) {
        const bool queue = operation == kOpPrintQueue;
        json orders = json::array();
        for (const TOrder& order : FOrders) {
            if (order.Stage != (queue ? TOrder::TStage::Queued : TOrder::TStage::New)) continue;
            json item{{"id", order.Id}, {"service_type_id", order.ServiceTypeId}};
            if (queue) {
                json documents = json::array();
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
    if (order->Stage == TOrder::TStage::Queued &&
        ++order->Confirmed >= std::max<size_t>(1, order->Documents.size())) {
        order->Stage = TOrder::TStage::Accepted;
        ++FCounts.OrdersAccepted;
    }
    return {200, json{{"id", orderId}, {"status", "accepted"}}.dump(), false, 0};
}

void TPlatformSimulator::Routes() {
    auto platform = [this](const std::string& operation) {
        return [this, operation](const httplib::Request& request, httplib::Response& response) {
            int orderId = 0;
            if (request.matches.size() > 1) {
                try {
                    orderId = std::stoi(request.matches[1].str());
                } catch (const std::exception&) {
                    response.status = 404;
                    response.set_content(ErrorBody("Pedido inexistente"), kJson);
                    return;
                }
            }
            TReply reply;
            {
                std::lock_guard lock(FMutex);
                reply = Serve(operation, request.get_header_value("Authorization"), orderId);
            }
            if (reply.DelayMs > 0) {
                std::unique_lock lock(FMutex);
                FStopSignal.wait_for(lock, std::chrono::milliseconds(reply.DelayMs),
                                     [this] { return FStopping; });
            }
            response.status = reply.Status;
            if (reply.DripMs > 0) {
                // A platform that never stalls long enough for a stall check: one byte now and
                // then, until the simulator stops.
                const int drip = reply.DripMs;
                response.set_chunked_content_provider(
                    kJson, [this, drip](size_t, httplib::DataSink& sink) {
                        if (!sink.write(" ", 1)) return false;
                        std::unique_lock lock(FMutex);
                        return !FStopSignal.wait_for(lock, std::chrono::milliseconds(drip),
                                                     [this] { return FStopping; });
                    });
                return;
            }
            if (reply.Gzip) {
                response.set_header("Content-Encoding", "gzip");
                response.set_content(Gzip(reply.Body), kJson);
            } else {
                response.set_content(reply.Body, kJson);
            }
        };
    };
    FServer->Get("/stores/printing-configuration", platform(kOpConfiguration));
    FServer->Get("/orders/new", platform(kOpNewOrders));
    FServer->Get("/orders/print-queue", platform(kOpPrintQueue));
    // The service's POSTs carry no body and no Content-Length, which means an empty body; the
    // library's plain handlers would wait for the connection to close instead. Handlers with a
    // content reader run before any body is read, so the body is read only when announced.
    auto bodiless = [](httplib::Server::Handler handler) {
        return [handler](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) {
            if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding")) {
                reader([](const char*, size_t) { return true; });
            }
            handler(request, response);
        };
    };
    FServer->Post(R"(/orders/(-?\d+)/request-print)", bodiless(platform(kOpRequestPrint)));
    FServer->Post(R"(/orders/(-?\d+)/accept)", bodiless(platform(kOpAccept)));

    FServer->Get("/_control/state", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(StateJson().dump(), kJson);
    });
    FServer->Get("/_control/configuration",
                 [this](const httplib::Request&, httplib::Response& response) {
                     response.set_content(Configuration().dump(), kJson);
                 });
    FServer->Post("/_control/configuration",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      json body;
                      if (!ParseBody(request, response, body)) return;
                      SetConfiguration(body);
                      response.set_content(body.dump(), kJson);
                  });
    FServer->Post("/_control/orders",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      json body;
                      if (!ParseBody(request, response, body)) return;
                      try {
                          const int type = body.value("service_type_id", 1);
                          const int count = body.value("count", 1);
                          if (count < 1 || count > 1000)
                              throw ERuveloError("count fora de 1..1000");
                          json ids = json::array();
                          for (int i = 0; i < count; ++i) {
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
                          response.set_content(json{{"ids", ids}}.dump(), kJson);
                      } catch (const std::exception& e) {
                          response.status = 400;
                          response.set_content(ErrorBody(e.what()), kJson);
                      }
                  });
    FServer->Post(
        "/_control/faults", [this](const httplib::Request& request, httplib::Response& response) {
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
                fault.DripMs = body.value("drip_ms", 0);
                const std::vector<std::string> known = {
                    "*", kOpConfiguration, kOpNewOrders, kOpRequestPrint, kOpPrintQueue, kOpAccept};
                if (std::find(known.begin(), known.end(), fault.Operation) == known.end()) {
                    throw ERuveloError("operação desconhecida: " + fault.Operation);
                }
                InjectFault(fault);
                response.set_content(json{{"ok", true}}.dump(), kJson);
            } catch (const std::exception& e) {
                response.status = 400;
                response.set_content(ErrorBody(e.what()), kJson);
            }
        });
    FServer->Delete("/_control/faults",
                    [this](const httplib::Request&, httplib::Response& response) {
                        ClearFaults();
                        response.set_content(json{{"ok", true}}.dump(), kJson);
                    });
}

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
        serviceType = serviceType == 1 ? 2 : 1;
    }
}

}  // namespace ruvelo::simulator
