#include "tests/unpacker/unpack_test_util.h"

#include "base/str.h"
#include "resources/unpacker/kvunpack_res.h"
#include "shared/messages.h"
#include "unpacker/member_failure.h"
#include "unpacker/options.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/unpack_job.h"
#include "unpacker/programs_closed.h"
#include "unpacker/restore_journal.h"

#include "zip.h"

UnpackJob g_job;

namespace {

MessageRecorder* g_recorder = nullptr;

int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT, UINT textId)
{
    if (!g_recorder) return IDOK;
    g_recorder->shown.push_back({textId, text});
    return g_recorder->answer;
}

// Puts another method number into the local and the central header of the named member.
bool SetMemberMethod(const std::wstring& path, const std::string& name, uint16_t method)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD n = 0;
    bool ok = ReadFile(file, &bytes[0], (DWORD)bytes.size(), &n, nullptr) && n == bytes.size();
    int patched = 0;
    const struct {
        const char* signature;
        size_t nameAt, methodAt;
    } headers[] = {{"PK\x03\x04", 30, 8}, {"PK\x01\x02", 46, 10}};
    for (const auto& h : headers) {
        for (size_t at = bytes.find(h.signature); ok && at != std::string::npos; at = bytes.find(h.signature, at + 4)) {
            if (bytes.compare(at + h.nameAt, name.size(), name) != 0) continue;
            bytes[at + h.methodAt] = (char)(method & 0xFF);
            bytes[at + h.methodAt + 1] = (char)(method >> 8);
            ++patched;
        }
    }
    ok = ok && patched == 2 && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
         WriteFile(file, bytes.data(), (DWORD)bytes.size(), &n, nullptr) && n == bytes.size();
    CloseHandle(file);
    return ok;
}

}   // namespace

int RecordingUi::AskOverwrite(const wchar_t* path, TimeValue, TimeValue)
{
    questions.push_back(path);
    return answerOverwrite ? answerOverwrite(*this, path) : overwriteAnswer;
}

void RecordingUi::Record(UINT textId, ...)
{
    va_list args;
    va_start(args, textId);
    MessageV(textId, 0, args);
    va_end(args);
}

bool RecordingUi::MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target)
{
    wchar_t extra[kPathCapacity];
    FailureMessageExtra(failure, extra, kPathCapacity);
    Record(MessageOfFailure(failure), member, target, extra);
    return answer != IDCANCEL;
}

void RecordingUi::MessageV(UINT textId, UINT, va_list args)
{
    wchar_t format[1024] = L"", text[800] = L"";
    if (LoadTextInto(textId, format, 1024)) (void)StrFormatV(text, 800, format, args);   // cut like a box
    shown.push_back({textId, text});
}

bool RecordingUi::ConfirmCloseProgram(UINT messageId)
{
    if (messageId == kMsgMainAppRuns) Record(messageId, kProductName, kProductName, kProductName, kProductName);
    else Record(messageId);
    return answer == IDOK;
}

MessageRecorder::MessageRecorder(int answerWith) : answer(answerWith), saved_(g_ui)
{
    g_recorder = this;
    g_ui.messageBox = RecordBox;
}

MessageRecorder::~MessageRecorder()
{
    g_ui = saved_;
    g_recorder = nullptr;
}

void ResetUnpacker()
{
    g_instance = GetModuleHandleW(nullptr);
    ClosePackage(g_job);
    g_job.journal.Commit();   // a journal a test left open
    g_job = UnpackJob{};
    SilenceMessages(false);
    g_job.progressLog.Clear();
}

bool WriteTestZip(const std::wstring& path, const std::vector<TestMember>& members)
{
    char utf8[1024];
    if (WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr) <= 0) return false;
    zipFile zip = zipOpen64(utf8, APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const TestMember& m : members) {
        zip_fileinfo info{};
        info.dosDate = m.dosDate;
        info.external_fa = m.attributes;
        // A method minizip does not know is written as stored, and its number put in afterwards.
        const bool raw = m.method != Z_DEFLATED && m.method != 0;
        ok = ok && zipOpenNewFileInZip4_64(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                           m.comment.empty() ? nullptr : m.comment.c_str(), raw ? 0 : m.method, 6,
                                           raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                           0x800, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, m.data.data(), (unsigned)m.data.size()) == ZIP_OK;
        if (raw)
            ok = ok && zipCloseFileInZipRaw64(zip, m.data.size(),
                                              crc32(0L, (const Bytef*)m.data.data(), (uInt)m.data.size())) == ZIP_OK;
        else ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    if (zipClose(zip, nullptr) != ZIP_OK || !ok) return false;
    for (const TestMember& m : members)
        if (m.method != Z_DEFLATED && m.method != 0 && !SetMemberMethod(path, m.name, (uint16_t)m.method)) return false;
    return true;
}

std::string DescriptionText(const std::string& extra, const std::string& backup, const std::string& origin)
{
    return "[Backup]\r\nName=Probe\r\nSysUID={5C6D7E8F-9A0B-4C1D-8E2F-3A4B5C6D7E8F}\r\n" +
           (backup.empty() ? std::string("Type=0\r\n") : backup) + "[Origin]\r\nMachine=ANYWHERE\r\n" + origin + extra;
}

uint32_t DosDate(int year, int month, int day, int hour, int minute, int second)
{
    return ((uint32_t)(year - 1980) << 25) | ((uint32_t)month << 21) | ((uint32_t)day << 16) | ((uint32_t)hour << 11) |
           ((uint32_t)minute << 5) | ((uint32_t)second / 2);
}
