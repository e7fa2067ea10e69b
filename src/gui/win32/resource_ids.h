// Resource identifiers, plain defines so the resource compiler can read them too.
#pragma once

#define RUVELO_ICON_APP 1
#define RUVELO_ICON_WARNING 2
