// Message boxes and texts of the packager's German string table (the shared seam).
#pragma once
#include "shared/messages.h"
