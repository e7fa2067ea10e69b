// A scripted platform for workflow tests: plain data in, fresh records out, every call recorded.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "api/ruvelo_api.h"
#include "core/errors.h"

namespace ruvelo::testing {

// One printing group as a test writes it. GetPrintingConfiguration copies id, printer_path and
// columns into a new TPrintingGroupItem for each entry, keeping the order of Groups.
struct FakeGroup {
    int id;
    std::string printer_path;
    int columns;
};
struct FakeDocument {
    // The text passes unchanged into TDocumentItem.document; the fake never decodes or checks it.
    std::string document;  // Base64
    int printing_group_id;
};
// One order of the print queue. GetPrintQueue turns each one into a TOrderItem, with its documents
// in the same order.
struct FakeQueuedOrder {
    int id;
    int service_type_id;
    std::vector<FakeDocument> documents;
};

class FakePlatform final : public IRuveloApi {
public:
    // Copied whole into every configuration answer. The seven values fill the fields of
    // TPrintingConfiguration in their declared order.
    TPrintingConfiguration Config{true, true, true, 1, true, true, 1};
    std::vector<FakeGroup> Groups;
    std::vector<TNewOrder> NewOrders;
    std::vector<FakeQueuedOrder> Queue;

    // When a flag is set, its call still records itself in Calls and then throws ERuveloError, so
    // the failed attempt shows in the recorded sequence.
    bool FailConfiguration = false;
    bool FailNewOrders = false;
    bool FailQueue = false;
    // Order ids whose RequestPrint or AcceptOrder throws; every other id succeeds, so one failing
    // order can sit beside good ones.
    std::set<int> FailRequestPrint;
    std::set<int> FailAccept;

    // Every override appends one entry here before its failure check. Calls that take an order id
    // record it, e.g. "accept 7".
    std::vector<std::string> Calls;

    // The answer is rebuilt on each call, so changes to Config or Groups between calls show up in
    // the next answer.
    std::unique_ptr<TClientConfiguration> GetPrintingConfiguration() override {
        Calls.push_back("configuration");
        if (FailConfiguration) throw ERuveloError("Http Code: 500 Msg: Internal Server Error");
        auto result = std::make_unique<TClientConfiguration>();
        result->printing_configuration = Config;
        for (const FakeGroup& g : Groups) {
            TPrintingGroupItem& item = result->printing_groups.Add();
            item.id = g.id;
            item.printer_path = g.printer_path;
            item.columns = g.columns;
        }
        return result;
    }
    std::unique_ptr<TNewOrders> GetNewOrders() override {
        Calls.push_back("new");
        if (FailNewOrders) throw ERuveloError("Http Code: 503 Msg: Service Unavailable");
        auto result = std::make_unique<TNewOrders>();
        // Each scripted order is copied into a new element, so the records handed back are fresh
        // each time.
        for (const TNewOrder& o : NewOrders) result->orders.Add() = o;
        return result;
    }
    void RequestPrint(int orderId) override {
        Calls.push_back("request-print " + std::to_string(orderId));
        if (FailRequestPrint.count(orderId)) throw ERuveloError("Http Code: 500 Msg: x");
    }
    std::unique_ptr<TPrintQueue> GetPrintQueue() override {
        Calls.push_back("queue");
        if (FailQueue) throw ERuveloError("Http Code: 500 Msg: x");
        auto result = std::make_unique<TPrintQueue>();
        for (const FakeQueuedOrder& o : Queue) {
            TOrderItem& item = result->orders.Add();
            item.id = o.id;
            item.service_type_id = o.service_type_id;
            for (const FakeDocument& d : o.documents) {
                TDocumentItem& doc = item.documents.Add();
                doc.document = d.document;
                doc.printing_group_id = d.printing_group_id;
            }
        }
        return result;
    }
    // Records first and fails afterwards, so a refused accept still appears in Calls.
    void AcceptOrder(int orderId) override {
        Calls.push_back("accept " + std::to_string(orderId));
        if (FailAccept.count(orderId)) throw ERuveloError("Http Code: 500 Msg: x");
    }
};

}  // namespace ruvelo::testing
