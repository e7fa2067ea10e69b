// The bell on Linux through libcanberra. Opening a sound driver can take long (a sound server that
// is slow to answer), so the sound work runs on a thread of its own and PlayBell only posts a
// request.
#include <canberra.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "app/platform_files.h"
#include "app/system_bell.h"

namespace ruvelo {
namespace {

constexpr uint32_t kBellId = 1;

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
                if (context == nullptr && ca_context_create(&context) != CA_SUCCESS) {
                    context = nullptr;
                    unavailable = true;
                }
                if (context != nullptr) {
                    ca_context_cancel(context, kBellId);
                    ca_context_play(context, kBellId, CA_PROP_MEDIA_FILENAME, path.c_str(),
                                    CA_PROP_CANBERRA_CACHE_CONTROL, "never",
                                    static_cast<const char*>(nullptr));
                }
            }
            lock.lock();
        }
        if (context != nullptr) ca_context_destroy(context);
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
