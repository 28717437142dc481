// Helper of the host-side package checks, run under Wine in the test's fresh prefix:
//   packrun run <level|-> [/attrib:<hex>:<path>]... <packager.exe> [arguments...]
//     sets the deflate level in the settings profile ("-": leaves it unset), gives files
//     their attribute bits, runs the packager with the arguments and returns its exit code;
//   packrun resource <exe> <type> <name> <language> <out>
//     writes one resource of an EXE to a file, read with the Windows resource functions.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <string>

namespace {

int Run(int argc, wchar_t** argv)
{
    if (argc < 4) return 90;
    int i = 2;
    if (wcscmp(argv[i], L"-") != 0) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\HV-Tarnik\\Packager-Lab\\Defaults", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 91;
        DWORD level = (DWORD)_wtoi(argv[i]);
        RegSetValueExW(key, L"CompressionLevel", 0, REG_DWORD, (const BYTE*)&level, sizeof level);
        RegCloseKey(key);
    }
    ++i;
    for (; i < argc && wcsncmp(argv[i], L"/attrib:", 8) == 0; ++i) {
        wchar_t* end = nullptr;
        DWORD attributes = wcstoul(argv[i] + 8, &end, 16);
        if (!end || *end != L':' || !SetFileAttributesW(end + 1, attributes)) return 92;
    }
    if (i >= argc) return 90;
    std::wstring command = L"\"" + std::wstring(argv[i]) + L"\"";
    // The packager reads its options from the raw command line, up to the next slash:
    // values with blanks are passed as they are, without quotes.
    for (++i; i < argc; ++i) command += L" " + std::wstring(argv[i]);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 93;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 94;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)code;
}

int Resource(int argc, wchar_t** argv)
{
    if (argc != 7) return 90;
    HMODULE module = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return 1;
    auto id = [](const wchar_t* s) { return s[0] == L'#' ? MAKEINTRESOURCEW(_wtoi(s + 1)) : s; };
    HRSRC found = FindResourceExW(module, id(argv[3]), id(argv[4]), (WORD)_wtoi(argv[5]));
    int rc = 2;
    if (found) {
        HGLOBAL loaded = LoadResource(module, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        DWORD size = SizeofResource(module, found);
        FILE* out = _wfopen(argv[6], L"wb");
        if (bytes && out && fwrite(bytes, 1, size, out) == size) rc = 0;
        if (out && fclose(out) != 0) rc = 3;
    }
    FreeLibrary(module);
    return rc;
}

}   // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && wcscmp(argv[1], L"run") == 0) return Run(argc, argv);
    if (argc >= 2 && wcscmp(argv[1], L"resource") == 0) return Resource(argc, argv);
    fwprintf(stderr, L"usage: packrun run <level|-> [/attrib:<hex>:<path>]... <packager.exe> [args...]\n"
                     L"       packrun resource <exe> <type> <name> <language> <out>\n");
    return 90;
}
