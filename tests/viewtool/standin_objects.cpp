// Stand-in for the product's automation objects: registers in the running object
// table one object per command-line argument "Name:mask", under the item moniker
// "!Name". The object answers the product interfaces whose bits are set in the
// hexadecimal mask (bit 0 = first interface); mask 0 answers none of them.
// So that the interfaces reach other processes, as the product's own do, they are
// described in a type library that this stand-in writes and registers for the user
// (automation marshalling). Writes "ready" to its standard output and ends on WM_CLOSE
// of its message-only window (class "KvStandInObjects"). With the argument "hang" its
// apartment then stops answering for good, as a hung server's does.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "tests/viewtool/product_interfaces.h"

// Exported by oleaut32 since Vista; mingw's headers do not declare them.
extern "C" {
HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* helpDir);
HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libId, WORD major, WORD minor, LCID lcid, SYSKIND kind);
}

namespace {

const GUID kLibId = {0x6C1E53A2, 0x5D1B, 0x4E9A, {0x9B, 0x43, 0x2F, 0x61, 0x0C, 0x7A, 0x44, 0x18}};

class StandInObject final : public IUnknown {
public:
    explicit StandInObject(unsigned mask) : mask_(mask) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        bool answers = IsEqualIID(riid, IID_IUnknown);
        for (int i = 0; i < 7 && !answers; ++i)
            answers = (mask_ & (1u << i)) && IsEqualIID(riid, kStandInInterfaces[i]);
        if (!answers) return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

private:
    LONG refs_ = 1;
    unsigned mask_;
};

// Writes a type library with the seven interfaces (automation-compatible, derived
// from IUnknown) and registers it for the current user.
HRESULT RegisterInterfaces(const wchar_t* path, ITypeLib** registered)
{
    ICreateTypeLib2* lib = nullptr;
    HRESULT hr = CreateTypeLib2(SYS_WIN64, path, &lib);
    if (FAILED(hr)) return hr;
    lib->SetGuid(kLibId);
    lib->SetName(const_cast<LPOLESTR>(L"KvStandInObjects"));
    lib->SetVersion(1, 0);
    lib->SetLcid(LOCALE_NEUTRAL);

    ITypeLib* stdole = nullptr;
    ITypeInfo* unknownInfo = nullptr;
    hr = LoadTypeLib(L"stdole2.tlb", &stdole);
    if (SUCCEEDED(hr)) hr = stdole->GetTypeInfoOfGuid(IID_IUnknown, &unknownInfo);
    for (int i = 0; i < 7 && SUCCEEDED(hr); ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"IKvProduct%d", i + 1);
        ICreateTypeInfo* info = nullptr;
        hr = lib->CreateTypeInfo(name, TKIND_INTERFACE, &info);
        if (FAILED(hr)) break;
        HREFTYPE base = 0;
        hr = info->SetGuid(kStandInInterfaces[i]);
        if (SUCCEEDED(hr)) hr = info->SetTypeFlags(TYPEFLAG_FOLEAUTOMATION);
        if (SUCCEEDED(hr)) hr = info->AddRefTypeInfo(unknownInfo, &base);
        if (SUCCEEDED(hr)) hr = info->AddImplType(0, base);
        if (SUCCEEDED(hr)) hr = info->LayOut();
        info->Release();
    }
    if (SUCCEEDED(hr)) hr = lib->SaveAllChanges();
    if (unknownInfo) unknownInfo->Release();
    if (stdole) stdole->Release();
    lib->Release();
    if (FAILED(hr)) return hr;

    hr = LoadTypeLibEx(path, REGKIND_NONE, registered);
    if (SUCCEEDED(hr)) hr = RegisterTypeLibForUser(*registered, const_cast<LPOLESTR>(path), nullptr);
    return hr;
}

LRESULT CALLBACK ObjectsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WriteLine(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
}

}   // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;

    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    swprintf(path, MAX_PATH, L"%lsKvStandInObjects%lu.tlb", folder, GetCurrentProcessId());
    ITypeLib* typeLib = nullptr;
    HRESULT hr = RegisterInterfaces(path, &typeLib);
    if (FAILED(hr)) {
        char line[64];
        snprintf(line, sizeof(line), "typelib failed %08lX\r\n", (unsigned long)hr);
        WriteLine(line);
        return 3;
    }

    IRunningObjectTable* table = nullptr;
    if (FAILED(GetRunningObjectTable(0, &table))) return 4;
    std::vector<DWORD> cookies;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    bool hang = false;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"hang") == 0) {
            hang = true;
            continue;
        }
        wchar_t* colon = wcschr(argv[i], L':');
        unsigned mask = colon ? (unsigned)wcstoul(colon + 1, nullptr, 16) : 0;
        if (colon) *colon = 0;
        IMoniker* moniker = nullptr;
        if (FAILED(CreateItemMoniker(L"!", argv[i], &moniker))) return 5;
        StandInObject* object = new StandInObject(mask);
        DWORD cookie = 0;
        hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, moniker, &cookie);
        object->Release();
        moniker->Release();
        if (FAILED(hr)) return 6;
        cookies.push_back(cookie);
    }
    LocalFree(argv);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = ObjectsProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"KvStandInObjects";
    RegisterClassW(&wc);
    CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    WriteLine("ready\r\n");
    if (hang) Sleep(INFINITE);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);

    for (DWORD cookie : cookies) table->Revoke(cookie);
    table->Release();
    UnRegisterTypeLibForUser(kLibId, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
    typeLib->Release();
    DeleteFileW(path);
    CoUninitialize();
    return 0;
}
