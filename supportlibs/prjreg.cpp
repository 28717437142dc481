#include "supportlibs/prjreg.h"
#include "supportlibs/dlgkit.h"
#include "supportlibs/kvtools.h"
#include "base/raii.h"
#include "supportlibs/strutil.h"

const wchar_t kProjectsKey[] = L"Software\\HV-Tarnik\\Kalvor-Lab\\Projects";
const wchar_t kArchivedProjectsKey[] = L"Software\\HV-Tarnik\\Kalvor-Lab\\ArchivedProjects";

int StringList::EnumProjects(int regEnum)
{
    texts_.clear();
    guids_.clear();
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, regEnum == 1 ? kArchivedProjectsKey : kProjectsKey, 0, KEY_QUERY_VALUE,
                      key.out()) != ERROR_SUCCESS)
        return 0;
    for (DWORD i = 0;; ++i) {
        wchar_t name[128];
        wchar_t data[MAX_PATH + 1];
        DWORD nameLen = 128, dataSize = sizeof(data) - sizeof(wchar_t), type = 0;
        LONG r = RegEnumValueW(key.get(), i, name, &nameLen, nullptr, &type, (BYTE*)data, &dataSize);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ || !StrHasPrefix(name, L"Project")) continue;
        GUID g;
        if (!GuidFromText(name + 7, &g)) continue;
        data[dataSize / sizeof(wchar_t)] = 0;
        DropTrailingChar(data, L'\\');
        if (!data[0]) continue;
        texts_.emplace_back(LastPathElement(data));
        texts_.emplace_back(data);
        guids_.push_back(g);
    }
    return (int)texts_.size();
}

const wchar_t* StringList::operator[](int index) const
{
    if (index < 0 || index >= (int)texts_.size()) return nullptr;
    return texts_[index].c_str();
}

bool StringList::Guid(int index, GUID* guid) const
{
    *guid = GUID{};
    if (index < 0 || index % 2 != 0 || index / 2 >= (int)guids_.size()) return false;
    *guid = guids_[index / 2];
    return true;
}

void SysProfile::getsyspath(const GUID& guid, wchar_t* buffer, size_t capacity, bool archiveMode)
{
    if (capacity > 0) buffer[0] = 0;
    if (IsNullGuid(guid)) return;
    wchar_t valueName[64];
    wchar_t guidText[kGuidTextLength];
    GuidToText(guid, guidText, kGuidTextLength);
    (void)StrFormat(valueName, 64, L"Project%ls", guidText);   // fits: sized for the GUID text
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, archiveMode ? kArchivedProjectsKey : kProjectsKey, 0, KEY_QUERY_VALUE,
                      key.out()) != ERROR_SUCCESS)
        return;
    wchar_t data[MAX_PATH + 1];
    DWORD size = sizeof(data) - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, (BYTE*)data, &size) != ERROR_SUCCESS || type != REG_SZ)
        return;
    data[size / sizeof(wchar_t)] = 0;
    // A directory that does not fit is not used cut short.
    if (!StrCopy(buffer, data, capacity) && capacity > 0) buffer[0] = 0;
}
