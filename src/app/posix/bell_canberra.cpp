// The bell on Linux through libcanberra. Opening a sound driver can take long (a sound server that
// is slow to answer), so the sound work runs on a thread of its own and PlayBell only posts a
// request. The library is opened at the first bell: many stores never ring it, and linked it
// would load itself and its audio decoders into the service at every start.
#include <canberra.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/platform_files.h"
#include "app/system_bell.h"
#include "core/posix/shared_library.h"

namespace ruvelo {
namespace {

constexpr uint32_t kBellId = 1;

struct TCanberra {
    TSharedLibrary Library{RUVELO_CANBERRA_SONAME};
    decltype(ca_context_create)* Create =
        Library.Find<decltype(ca_context_create)>("ca_context_create");
    decltype(ca_context_cancel)* Cancel =
        Library.Find<decltype(ca_context_cancel)>("ca_context_cancel");
    decltype(ca_context_play)* Play = Library.Find<decltype(ca_context_play)>("ca_context_play");
    decltype(ca_context_destroy)* Destroy =
        Library.Find<decltype(ca_context_destroy)>("ca_context_destroy");

    bool Usable() const {
        return Create != nullptr && Cancel != nullptr && Play != nullptr && Destroy != nullptr;
    }
};

std::string BellPath() {
    // canberra resolves file names against its own idea of a search path; an absolute name keeps
    // the "current directory" rule.
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) {
        const std::string here = std::string(buffer) + "/bell.wav";
        if (FileExists(here)) return here;
    }
    // A packaged service runs in / : the installed sound then.
    try {
        const std::string programs = ExecutableDir();
        for (const char* place : {"bell.wav", "../share/ruvelo/bell.wav"}) {
            if (FileExists(programs + place)) return programs + place;
        }
    } catch (const std::exception&) {
    }
    return "bell.wav";
}

class TCanberraBell final : public IBell {
public:
    TCanberraBell() : FWorker([this] { Run(); }) {}
    ~TCanberraBell() override {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_one();
        FWorker.join();
    }

    void PlayBell() override {
        // Resolved now: the working directory at the moment of the bell is the one that counts.
        std::string path = BellPath();
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FPending = std::move(path);
            FHasPending = true;
        }
        FWake.notify_one();
    }

private:
    void Run() {
        std::unique_ptr<TCanberra> canberra;  // outlives `context`
        ca_context* context = nullptr;
        bool unavailable = false;
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || FHasPending; });
            if (FStop) break;
            const std::string path = std::move(FPending);
            FHasPending = false;
            lock.unlock();
            if (!unavailable && FileExists(path)) {
                if (!canberra) canberra = std::make_unique<TCanberra>();
                if (context == nullptr &&
                    (!canberra->Usable() || canberra->Create(&context) != CA_SUCCESS)) {
                    context = nullptr;
                    unavailable = true;
                }
                if (context != nullptr) {
                    canberra->Cancel(context, kBellId);
                    canberra->Play(context, kBellId, CA_PROP_MEDIA_FILENAME, path.c_str(),
                                   CA_PROP_CANBERRA_CACHE_CONTROL, "never",
                                   static_cast<const char*>(nullptr));
                }
            }
            lock.lock();
        }
        if (context != nullptr) canberra->Destroy(context);
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::string FPending;
    bool FHasPending = false;
    bool FStop = false;
    std::thread FWorker;  // last: starts after the fields it uses exist
};

}  // namespace

std::unique_ptr<IBell> NewSystemBell() { return std::make_unique<TCanberraBell>(); }

}  // namespace ruvelo
