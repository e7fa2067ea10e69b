#include "core/environment.h"

namespace ruvelo {

TEnvironment& TEnvironment::Instance() {
    static TEnvironment instance;
    return instance;
}

}  // namespace ruvelo
