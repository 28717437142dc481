#include "shared/registry.h"

#include "base/raii.h"
#include "base/str.h"

static const wchar_t kCompany[] = L"HV-Tarnik";

HKEY OpenRegKey(HKEY root, const wchar_t* path, bool create)
{
    HKEY key = nullptr;
    if (!root || !path) return nullptr;
    LSTATUS status;
    if (create)
        status = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | RegistryView(root), nullptr, &key,
                                 nullptr);
    else status = RegOpenKeyExW(root, path, 0, KEY_READ | RegistryView(root), &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

bool AppKeyPath(AppIndex app, const wchar_t* subkey, wchar_t* path, size_t capacity)
{
    if (!path || capacity == 0) return false;
    path[0] = 0;
    bool ok;
    switch (app) {
    case AppMain: ok = StrFormat(path, capacity, L"Software\\%s\\%s", kCompany, L"Kalvor-Lab"); break;
    case AppQdxServer: ok = StrFormat(path, capacity, L"Software\\%s\\%s", kCompany, L"QDXServ-Lab"); break;
    case AppRun: ok = StrCopy(path, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", capacity); break;
    default: ok = false; break;
    }
    if (ok && subkey && *subkey) ok = StrAppend(path, L"\\", capacity) && StrAppend(path, subkey, capacity);
    // A key path cut short would name another key: never use it.
    if (!ok) path[0] = 0;
    return ok;
}

HKEY OpenAppKey(HKEY root, AppIndex app, const wchar_t* subkey, bool create)
{
    wchar_t path[kRegKeyPathCap];
    if (!AppKeyPath(app, subkey, path, kRegKeyPathCap)) return nullptr;
    return OpenRegKey(root, path, create);
}

static bool ReadString(HKEY root, AppIndex app, const wchar_t* subkey, const wchar_t* valueName, wchar_t* buffer,
                       size_t capacity)
{
    if (!buffer || capacity == 0) return false;
    buffer[0] = 0;
    if (capacity > MAXDWORD / sizeof(wchar_t)) capacity = MAXDWORD / sizeof(wchar_t);
    RegKey key(OpenAppKey(root, app, subkey, false));
    if (!key.valid()) return false;
    DWORD size = static_cast<DWORD>(capacity * sizeof(wchar_t));
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS) {
        buffer[0] = 0;
        return false;
    }
    // The stored data need not end with a zero: terminate it, and refuse a value
    // that fills the buffer without one rather than return it cut short.
    size_t chars = size / sizeof(wchar_t);
    if (chars < capacity) {
        buffer[chars] = 0;
    } else if (buffer[capacity - 1] != 0) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

bool ReadMachineString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, wchar_t* buffer, size_t capacity)
{
    return ReadString(HKEY_LOCAL_MACHINE, app, subkey, valueName, buffer, capacity);
}

bool ReadUserString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, wchar_t* buffer, size_t capacity)
{
    return ReadString(HKEY_CURRENT_USER, app, subkey, valueName, buffer, capacity);
}

static bool WriteValue(HKEY root, AppIndex app, const wchar_t* subkey, const wchar_t* valueName, DWORD type,
                       const BYTE* data, DWORD size)
{
    RegKey key(OpenAppKey(root, app, subkey, true));
    if (!key.valid()) return false;
    return RegSetValueExW(key.get(), valueName, 0, type, data, size) == ERROR_SUCCESS;
}

static bool WriteString(HKEY root, AppIndex app, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text)
{
    DWORD size = 0;
    if (text) {
        size_t len = wcslen(text);
        if (len >= MAXDWORD / sizeof(wchar_t)) return false;
        size = static_cast<DWORD>((len + 1) * sizeof(wchar_t));
    }
    return WriteValue(root, app, subkey, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
}

bool WriteMachineString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text)
{
    return WriteString(HKEY_LOCAL_MACHINE, app, subkey, valueName, text);
}

bool WriteUserString(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, const wchar_t* text)
{
    return WriteString(HKEY_CURRENT_USER, app, subkey, valueName, text);
}

bool WriteMachineDword(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, DWORD value)
{
    return WriteValue(HKEY_LOCAL_MACHINE, app, subkey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                      sizeof(value));
}

bool WriteUserDword(AppIndex app, const wchar_t* subkey, const wchar_t* valueName, DWORD value)
{
    return WriteValue(HKEY_CURRENT_USER, app, subkey, valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                      sizeof(value));
}
