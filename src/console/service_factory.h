// The factory of the service's real workflow, for front-ends that do not bring their own.
#pragma once

#include <string>

#include "workflow/workflow_interface.h"

namespace ruvelo {

// Creates the real workflow with the system's bell; failed API calls leave exchange logs in
// `logsDir`.
TWorkflowFactory ServiceWorkflowFactory(const std::string& logsDir);

}  // namespace ruvelo
