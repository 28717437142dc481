// Message boxes and texts of the packager's German string table (the shared seam).
#pragma once
#include "resources/packager/packager_res.h"
#include "shared/messages.h"
