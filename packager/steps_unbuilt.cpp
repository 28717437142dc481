// Steps of the package run that are not built yet. Each one fails, so that no run can
// report a package as made before the real step exists. Remove a step here when it is built.
#include "packager/archive.h"
#include "packager/package_job.h"

