// Small owners for Win32 handles, keys and search handles: each closes on every path.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <ole2.h>

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept
    {
        if (this != &o) {
            reset();
            h_ = o.release();
        }
        return *this;
    }
    // Both NULL and INVALID_HANDLE_VALUE mean "nothing" depending on the API.
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    HANDLE release()
    {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr)
    {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }
private:
    HANDLE h_ = nullptr;
};

class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY k) : k_(k) {}
    ~RegKey() { reset(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& o) noexcept : k_(o.release()) {}
    RegKey& operator=(RegKey&& o) noexcept
    {
        if (this != &o) {
            reset();
            k_ = o.release();
        }
        return *this;
    }
    bool valid() const { return k_ != nullptr; }
    HKEY get() const { return k_; }
    HKEY* out()
    {
        reset();
        return &k_;
    }
    HKEY release()
    {
        HKEY k = k_;
        k_ = nullptr;
        return k;
    }
    void reset(HKEY k = nullptr)
    {
        if (k_) RegCloseKey(k_);
        k_ = k;
    }
private:
    HKEY k_ = nullptr;
};

class FindHandle {
public:
    FindHandle() = default;
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle()
    {
        if (valid()) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Releases a COM interface pointer.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out()
    {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        if (p_) {
            p_->Release();
            p_ = nullptr;
        }
    }
private:
    T* p_ = nullptr;
};

// Keeps COM initialised for a scope when initialisation succeeded.
class ComScope {
public:
    explicit ComScope(DWORD model = COINIT_APARTMENTTHREADED) : ok_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
    ~ComScope()
    {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool ok() const { return ok_; }
private:
    bool ok_;
};

// Keeps OLE initialised for a scope when initialisation succeeded (the running object
// table and drag and drop need OLE, not only COM).
class OleScope {
public:
    OleScope() : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleScope()
    {
        if (ok_) OleUninitialize();
    }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;
    bool ok() const { return ok_; }
private:
    bool ok_;
};
