// The registry side of a package run: whether the QDX server of the project starts with
// Windows, and the backup of the product's registry keys into "RegistryBackup.reg".
#include "packager/archive.h"
#include "packager/messages.h"
#include "packager/package_job.h"
#include "packager/progress.h"
#include "packager/start_options.h"
#include "shared/regfile.h"
#include "shared/registry.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/strutil.h"

#include <string>
#include <vector>

namespace {

const wchar_t kBackupFileName[] = L"RegistryBackup.reg";

// Marks the row whose subkey is the project's own key "Project{GUID}".
const wchar_t* const kProjectSubkey = L"Project";

enum RowCondition { kAlways, kIfProject, kIfInstall, kIfInstallOrSysdir, kIfDriver };

struct BackupRow {
    RowCondition condition;
    HKEY root;
    AppIndex app;
    const wchar_t* subkey;   // nullptr: the application key itself; kProjectSubkey: "Project{GUID}"
    unsigned flags;
};

// The keys in the order they are exported. The main application's "Defaults" goes with
// its subkeys, the server's without; the server's "Driver" key comes from both roots.
const BackupRow kRows[] = {
    {kIfInstall, HKEY_LOCAL_MACHINE, AppMain, nullptr, ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppMain, nullptr, ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppMain, L"UserSymbols", ExportAppend},
    {kAlways, HKEY_CURRENT_USER, AppMain, L"Interface", ExportAppend},
    {kAlways, HKEY_CURRENT_USER, AppMain, L"Other", ExportAppend},
    {kIfProject, HKEY_CURRENT_USER, AppMain, kProjectSubkey, ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppMain, L"Defaults", ExportAppend | ExportRecursive},
    {kIfInstall, HKEY_CURRENT_USER, AppMain, L"MessageConfirm", ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppMain, L"Tips", ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppMain, L"UserColors", ExportAppend},
    {kAlways, HKEY_CURRENT_USER, AppMain, L"Retrieve", ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppQdxServer, nullptr, ExportAppend},
    {kAlways, HKEY_CURRENT_USER, AppQdxServer, L"Interface", ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppQdxServer, L"Defaults", ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppQdxServer, L"Options", ExportAppend},
    {kIfInstall, HKEY_CURRENT_USER, AppQdxServer, L"Web-Server", ExportAppend},
    {kIfInstallOrSysdir, HKEY_CURRENT_USER, AppQdxServer, kProjectSubkey, ExportAppend},
    {kIfDriver, HKEY_CURRENT_USER, AppQdxServer, L"Driver", ExportAppend | ExportRecursive},
    {kIfDriver, HKEY_LOCAL_MACHINE, AppQdxServer, L"Driver", ExportAppend | ExportRecursive},
};

// A value or key that the export left out, told after the key's own line.
struct LeftOut {
    int reason;
    std::wstring keyPath;
    std::wstring valueName;
    DWORD type;
};

void CollectLeftOut(void* context, int reason, const wchar_t* keyPath, const wchar_t* valueName, DWORD type)
{
    static_cast<std::vector<LeftOut>*>(context)->push_back({reason, keyPath, valueName, type});
}

}   // namespace

void PackageJob::CheckServerAutostart()
{
    backup &= ~fQDXAutoStart;
    // Only backups and installations restore the server's autostart.
    if (type > kTypeInstallation || g_options.archiveMode) return;

    wchar_t guidText[kGuidTextLength];
    GuidToText(projectGuid, guidText, kGuidTextLength);
    wchar_t instance[64];
    if (!StrFormat(instance, 64, L"QDXServ_%ls", guidText)) return;

    wchar_t command[kPathCapacity];
    if (ReadMachineString(AppRun, nullptr, instance, command, kPathCapacity) ||
        ReadUserString(AppRun, nullptr, instance, command, kPathCapacity))
        backup |= fQDXAutoStart;
}

void PackageJob::BackupRegistry(int* warningCount)
{
    if (!(backup & fRegSave)) return;

    const int warningsBefore = *warningCount;
    AddLine(this, kLineRegistry);

    wchar_t file[kPathCapacity];
    if (!StrFormat(file, kPathCapacity, L"%ls\\%ls", tempDir, kBackupFileName)) {
        ++*warningCount;
        return;
    }
    DeleteFileW(file);

    wchar_t guidText[kGuidTextLength];
    GuidToText(projectGuid, guidText, kGuidTextLength);
    wchar_t projectSubkey[64];
    (void)StrFormat(projectSubkey, 64, L"Project%ls", guidText);   // fits: sized for the GUID text

    for (const BackupRow& row : kRows) {
        bool wanted = false;
        switch (row.condition) {
        case kAlways: wanted = true; break;
        case kIfProject: wanted = (dirs & fProject) != 0; break;
        case kIfInstall: wanted = (dirs & fInstall) != 0; break;
        case kIfInstallOrSysdir: wanted = (dirs & (fInstall | fSysdir)) != 0; break;
        case kIfDriver: wanted = (dirs & fDriver) != 0; break;
        }
        if (!wanted) continue;

        wchar_t keyPath[kRegKeyPathCap];
        const wchar_t* subkey = row.subkey == kProjectSubkey ? projectSubkey : row.subkey;
        bool ok = AppKeyPath(row.app, subkey, keyPath, kRegKeyPathCap);
        AddLine(this, row.root == HKEY_LOCAL_MACHINE ? kLineRegistryMachineKey : kLineRegistryUserKey, keyPath);
        std::vector<LeftOut> leftOut;
        if (ok) ok = ExportRegKey(file, row.root, keyPath, row.flags, CollectLeftOut, &leftOut);
        MarkLastLine(this, ok);
        if (!ok) ++*warningCount;
        // What the import could not read back is not in the file: each one is a warning.
        for (const LeftOut& l : leftOut) {
            if (l.reason == kLeftOutKey) AddLine(this, -kLineRegistryKeyLeftOut, l.keyPath.c_str());
            else if (l.reason == kLeftOutType)
                AddLine(this, -kLineRegistryTypeLeftOut, l.valueName.c_str(), l.keyPath.c_str(), (unsigned)l.type);
            else
                AddLine(this, l.reason == kLeftOutName ? -kLineRegistryNameLeftOut : -kLineRegistryDataLeftOut,
                        l.valueName.c_str(), l.keyPath.c_str());
            ++*warningCount;
        }
    }

    // The user may change the file before it goes into the package, unless something
    // already went wrong or nobody is there to answer.
    if (allowEdit && (backup & fExeFile) && *warningCount == warningsBefore && !g_options.suppressMessages)
        MessageBoxText(progressWindow, kMsgEditRegistry, MB_OK | MB_ICONINFORMATION, kBackupFileName, tempDir);

    // No file (no key existed) makes this fail as well: one warning, no member.
    if (AddFileToZip(zipHandle, file, tempDir, L"$ROOT", g_compressionLevel) != 0) ++*warningCount;
}
