// Helpers of the unpacker's tests: a fresh job, message boxes answered and recorded through
// the seam, and small archives written with minizip's zip side.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ui_seam.h"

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

// Clears the process-wide unpacker state and loads the unpacker's texts from this module.
void ResetUnpacker();

struct TestMember {
    std::string name;        // UTF-8, as stored
    std::string comment;     // the archive root
    std::string data;
    uint32_t dosDate = 0x5A8C6000;   // 2025-04-12 12:00:00 local
    uint32_t attributes = 0x20;
    int method = 8;                  // deflated; any other number but 0 is stored as given, uncompressed
};
// Writes a ZIP archive with the members in order; false on failure.
bool WriteTestZip(const std::wstring& path, const std::vector<TestMember>& members);
// A minimal package description with extra sections, and extra lines of [Backup] and [Origin].
std::string DescriptionText(const std::string& extra, const std::string& backup = "", const std::string& origin = "");
uint32_t DosDate(int year, int month, int day, int hour, int minute, int second);
