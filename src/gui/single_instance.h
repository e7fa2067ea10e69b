// One window per settings file: the first start takes the settings file's instance lock and
// listens on a local channel; a later start on the same file asks it to come to the front and
// ends. A headless service holding the lock refuses the window with a clear message.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/instance_lock.h"

namespace ruvelo::gui {

// Listens for later starts while it lives. Platform implementations in posix/ and windows/.
class TActivationListener {
public:
    virtual ~TActivationListener() = default;
};

// The local channel's name for a settings file (the same file by any path gives the same name).
std::string ActivationChannelName(const std::string& configFile);
// Listens on `name`; every later start that reaches it calls `activate` on the listener's own
// thread. Raises ERuveloError when the channel cannot be opened.
std::unique_ptr<TActivationListener> ListenForActivation(const std::string& name,
                                                         std::function<void()> activate);
// Asks the listener on `name` to activate its window; false when nobody listens there.
bool SendActivation(const std::string& name);

enum class TInstanceClaim {
    Owner,           // this process holds the lock (and listens, when it could)
    OtherActivated,  // another window holds it and was asked to come to the front
    Refused,         // another process (a headless service) holds it
};

struct TInstanceOwnership {
    std::unique_ptr<TInstanceLock> Lock;  // null when no lock file could be made
    std::unique_ptr<TActivationListener> Listener;
};

// Claims `configFile` for a window. Owner: `owned` holds the lock and the listener, which calls
// `activate` on a thread of its own (post it to the user-interface thread). For the other outcomes
// and for a lock file that could not be made (Owner without a lock), `message` says why in
// Portuguese. Never raises.
TInstanceClaim ClaimInstance(const std::string& configFile, std::function<void()> activate,
                             TInstanceOwnership& owned, std::string& message);

}  // namespace ruvelo::gui
