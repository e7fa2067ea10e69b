// The service's real workflow: the platform API client, the system clock, the given bell and the
// document printer on the POS printing engine.
#pragma once

#include <memory>
#include <string>

#include "core/log.h"
#include "workflow/bell.h"
#include "workflow/workflow_interface.h"

namespace ruvelo {

// `logsDir` receives the exchange log of every failed API call. `bell` may be null (no sound).
std::unique_ptr<IWorkflow> NewServiceWorkflow(TLogProc log, const std::string& logsDir,
                                              std::unique_ptr<IBell> bell);

}  // namespace ruvelo
