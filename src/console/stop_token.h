// The stop token moved to the core library so the lower layers can watch it.
#pragma once

#include "core/stop_token.h"
