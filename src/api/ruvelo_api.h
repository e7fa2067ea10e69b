// The five operations of the ordering platform's REST API, and the exchange log of failed calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "api/api_exception.h"
#include "api/new_order.h"
#include "api/print_queue.h"
#include "api/printing_configuration.h"
#include "core/clock.h"

namespace ruvelo {

// The operations as the workflow sees them, so that tests can put a fake in their place.
// Every operation reads TEnvironment's Url and Token at the call. Thrown: EApiException when the
// answer is not exactly 200 (after writing an exchange log), EJsonError when a 200 body does not
// read as the record, ERuveloError when the exchange log cannot be written or a compressed body
// cannot be inflated.
class IRuveloApi {
public:
    virtual ~IRuveloApi() = default;
    virtual std::unique_ptr<TClientConfiguration> GetPrintingConfiguration() = 0;
    virtual std::unique_ptr<TNewOrders> GetNewOrders() = 0;
    virtual void RequestPrint(int orderId) = 0;
    virtual std::unique_ptr<TPrintQueue> GetPrintQueue() = 0;
    virtual void AcceptOrder(int orderId) = 0;
};

// The real operations (each call runs TRuveloApi's class-level operation).
std::unique_ptr<IRuveloApi> NewRuveloApi();

// Class-level operations only; never instantiated. Each call opens its own transport and keeps
// nothing, apart from the two process-wide settings below, which are meant to be set at start-up.
class TRuveloApi final {
public:
    TRuveloApi() = delete;

    // GET "<Url>/stores/printing-configuration".
    static std::unique_ptr<TClientConfiguration> GetPrintingConfiguration();
    // GET "<Url>/orders/new".
    static std::unique_ptr<TNewOrders> GetNewOrders();
    // POST "<Url>/orders/<orderId>/request-print", no body.
    static void RequestPrint(int orderId);
    // GET "<Url>/orders/print-queue".
    static std::unique_ptr<TPrintQueue> GetPrintQueue();
    // POST "<Url>/orders/<orderId>/accept", no body.
    static void AcceptOrder(int orderId);

    // Folder of the exchange logs; by default "logs" in the folder of the running executable.
    // Created with its parents at the first failure.
    static std::filesystem::path LogFolder();
    static void SetLogFolder(const std::filesystem::path& folder);
    // The clock that names the exchange logs; null restores the system clock.
    static void SetClock(std::shared_ptr<const IClock> clock);

    // "sshhddmmyyyy.txt" for the given local time (no minutes, no separators).
    static std::string LogFileName(TDateTime localTime);

    // Deletes exchange logs (files named as LogFileName makes them, with or without a "-n"
    // suffix) in `folder` that are older than `maxAge` or, counted from the newest, lie beyond
    // `maxBytes` in total. Other files are left alone. Never throws; runs after every write.
    static void PruneLogFolder(const std::filesystem::path& folder,
                               std::uintmax_t maxBytes = kLogFolderMaxBytes,
                               std::chrono::hours maxAge = kLogFolderMaxAge);
    static constexpr std::uintmax_t kLogFolderMaxBytes = 50u * 1024 * 1024;
    static constexpr std::chrono::hours kLogFolderMaxAge{30 * 24};
};

}  // namespace ruvelo
