// The package run is not built yet: no package is made, and the run says so by failing.
#include "packager/package_job.h"

int PackageJob::Run(HWND, int* fileCount, int* errorCount, int* warningCount)
{
    *fileCount = *errorCount = *warningCount = 0;
    return kRunNoArchive;
}
