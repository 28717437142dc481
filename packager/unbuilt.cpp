// Parts of the packager that are not built yet. They say so and never report success.
#include "packager/entry.h"
#include "packager/messages.h"
#include "packager/package_job.h"

// The packaging wizard is not part of this version: tell the user and act as if cancelled.
int RunWizard(HWND owner, PackageJob*)
{
    MessageBoxText(owner, 1090, MB_ICONEXCLAMATION);
    return 0;
}
