// The print spooler on Linux: CUPS destinations and raw jobs.
#include <cups/cups.h>

#include <cstring>
#include <memory>

#include "device/device_platform.h"

namespace ruvelo {

namespace {

// The destinations of one cupsGetDests2 call, freed with the list.
class TCupsDests {
public:
    TCupsDests() { FCount = cupsGetDests2(CUPS_HTTP_DEFAULT, &FDests); }
    ~TCupsDests() { cupsFreeDests(FCount, FDests); }
    TCupsDests(const TCupsDests&) = delete;
    TCupsDests& operator=(const TCupsDests&) = delete;
    int Count() const { return FCount; }
    const cups_dest_t& operator[](int i) const { return FDests[i]; }

private:
    cups_dest_t* FDests = nullptr;
    int FCount = 0;
};

[[noreturn]] void ThrowCupsError(const char* what, const std::string& printer) {
    throw ERuveloError(
        Format("Erro do spooler ao %s [%s]: %s", what, printer.c_str(), cupsLastErrorString()));
}

class TSpoolerCups final : public IPrinterSpooler {
public:
    std::vector<std::string> PrinterNames() override {
        TCupsDests dests;
        std::vector<std::string> names;
        for (int i = 0; i < dests.Count(); ++i) {
            // Instances ("queue/instance") are option presets of a queue listed already.
            if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
        }
        return names;
    }

    int DefaultPrinterIndex() override {
        TCupsDests dests;
        // The default may be an instance ("queue/instance"), which the list shows as its queue.
        const char* wanted = nullptr;
        for (int i = 0; i < dests.Count() && wanted == nullptr; ++i) {
            if (dests[i].is_default) wanted = dests[i].name;
        }
        if (wanted == nullptr) return -1;
        int index = 0;
        for (int i = 0; i < dests.Count(); ++i) {
            if (dests[i].instance != nullptr) continue;
            if (std::strcmp(dests[i].name, wanted) == 0) return index;
            ++index;
        }
        return -1;
    }

    void PrintRaw(const std::string& printer, const std::string& title,
                  const TBytes& data) override {
        const int job =
            cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), 0, nullptr);
        if (job == 0) ThrowCupsError("criar o trabalho", printer);
        // From here on a failure cancels the job, so a half-sent ticket never prints.
        bool documentOpen = false;
        const auto fail = [&](const char* what) {
            const std::string reason = cupsLastErrorString();
            if (documentOpen) cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
            throw ERuveloError(
                Format("Erro do spooler ao %s [%s]: %s", what, printer.c_str(), reason.c_str()));
        };
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(),
                              CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            fail("iniciar o documento");
        }
        documentOpen = true;
        if (!data.empty() && cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) !=
                                 HTTP_STATUS_CONTINUE) {
            fail("enviar os dados");
        }
        documentOpen = false;
        // The successful-ok-* family (attributes ignored or substituted, ...) still means the job
        // was taken; treating those as failures would print the ticket twice.
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) >
            IPP_STATUS_OK_EVENTS_COMPLETE) {
            fail("concluir o documento");
        }
    }
};

}  // namespace

std::shared_ptr<IPrinterSpooler> CreateSystemSpooler() { return std::make_shared<TSpoolerCups>(); }

}  // namespace ruvelo
