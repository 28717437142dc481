// A test that restores a small package written on the spot: its project, installation and
// server directories are fresh temporary folders, and the progress lines are read back.
#pragma once
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/unpacker/unpack_test_util.h"
#include "unpacker/engine.h"
#include "unpacker/package_open.h"
#include "unpacker/progress.h"
#include "unpacker/unpack_job.h"

class RestoreTest : public ::testing::Test {
protected:
    void TearDown() override { ClosePackage(g_job); }
    // Writes and opens a package with the members and description lines; the project
    // category goes to project, the installation to install, the server directory to sys.
    void Open(std::vector<TestMember> members, const std::string& description, const std::string& backup = "",
              const std::string& origin = "")
    {
        members.push_back({"Unpack.ini", "$ROOT", DescriptionText(description, backup, origin)});
        ASSERT_TRUE(WriteTestZip(work / L"p.zip", members));
        ASSERT_TRUE(OpenPackage(g_job, (work / L"p.zip").c_str(), work.path().c_str()));
        wcscpy(g_job.projectDir, project.path().c_str());
        wcscpy(g_job.installDir, install.path().c_str());
        wcscpy(g_job.sysDir, sys.path().c_str());
    }
    int Restore()
    {
        RestoreCounts counts;
        const int result = RestorePackage(g_job, ui, &counts, steps);
        files = counts.files, errors = counts.errors, warnings = counts.warnings;
        return result;
    }
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        for (size_t i = 0; i < g_job.progressLog.Count(); ++i) lines.push_back(g_job.progressLog.At(i).text);
        return lines;
    }
    bool HasLine(const std::wstring& line) const
    {
        std::vector<std::wstring> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TempDir work, project, install, sys;
    // What a person would see of the restore, and the steps around its categories.
    RecordingUi ui;
    PostRestoreSteps steps = RealPostRestoreSteps();
    int files = 0, errors = 0, warnings = 0;
};
