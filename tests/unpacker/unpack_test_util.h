// Helpers of the unpacker's tests: a fresh job, message boxes answered and recorded through
// the seam, and small archives written with minizip's zip side.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ui_seam.h"
#include "unpacker/restore_ui.h"

struct UnpackJob;
// The job the tests open their packages into and pass to the code under test.
extern UnpackJob g_job;

struct ShownMessage {
    UINT textId;
    std::wstring text;
};

// While alive: every message box is recorded and answered with `answer`.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = IDOK);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    std::vector<ShownMessage> shown;
    int answer;
private:
    UiSeam saved_;
};

// The restore's callback as a test sees it: every question and message recorded, each
// answered as the test says, and no window at all.
class RecordingUi : public RestoreUi {
public:
    // Dialog 115: the path asked about goes to questions; answered by answerOverwrite when
    // it is set, else with overwriteAnswer.
    std::vector<std::wstring> questions;
    int overwriteAnswer = IDNO;
    int (*answerOverwrite)(RecordingUi& ui, const wchar_t* path) = nullptr;
    // Message boxes (members that failed, messages, close questions), with their texts as
    // shown; a member's box and a close question are answered with answer.
    std::vector<ShownMessage> shown;
    int answer = IDOK;
    bool cancelled = false;   // as if "Abbrechen" of the progress window was pressed
    bool keepsLog = true;
    int progress = -1;   // the last share done, in permille
    bool finished = false;

    int AskOverwrite(const wchar_t* path, TimeValue existingTime, TimeValue memberTime) override;
    bool MemberFailed(const MemberFailure& failure, const wchar_t* member, const wchar_t* target) override;
    void MessageV(UINT textId, UINT style, va_list args) override;
    bool ConfirmCloseProgram(UINT messageId) override;
    void Progress(int permille) override { progress = permille; }
    bool IsCancelled() override { return cancelled; }
    void Finished(int, const RestoreCounts&) override { finished = true; }
    bool KeepsLog() override { return keepsLog; }

private:
    void Record(UINT textId, ...);
};

// Clears the process-wide unpacker state and loads the unpacker's texts from this module.
void ResetUnpacker();

struct TestMember {
    std::string name;      // UTF-8, as stored
    std::string comment;   // the archive root
    std::string data;
    uint32_t dosDate = 0x5A8C6000;   // 2025-04-12 12:00:00 local
    uint32_t attributes = 0x20;
    int method = 8;   // deflated; any other number but 0 is stored as given, uncompressed
};
// Writes a ZIP archive with the members in order; false on failure.
bool WriteTestZip(const std::wstring& path, const std::vector<TestMember>& members);
// A minimal package description with extra sections, and extra lines of [Backup] and [Origin].
std::string DescriptionText(const std::string& extra, const std::string& backup = "", const std::string& origin = "");
uint32_t DosDate(int year, int month, int day, int hour, int minute, int second);
