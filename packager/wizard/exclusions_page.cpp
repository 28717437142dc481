#include "packager/wizard/exclusions_page.h"

#include "base/str.h"
#include "packager/package_job.h"
#include "packager/wizard/wizard.h"
#include "resources/packager/packager_res.h"
#include "supportlibs/kvtools.h"

#include <cwchar>

namespace {

struct BoxBit {
    int id;
    unsigned bit;
};
// The boxes shown from the job. Alarms, log books and workstations are shown disabled and
// never set from the job, so passing the page always clears them.
const BoxBit kShown[] = {
    {kExclMs, fMs},         {kExclRestorePoints, fRestorePoints},
    {kExclProt, fProt},     {kExclStat, fStat},
    {kExclCharge, fCharge}, {kExclMachine, fMachine},
};
const BoxBit kStored[] = {
    {kExclMs, fMs},
    {kExclProt, fProt},
    {kExclAlarm, fAlarm},
    {kExclLog, fLog},
    {kExclStat, fStat},
    {kExclCharge, fCharge},
    {kExclWorkstat, fWorkstat},
    {kExclMachine, fMachine},
    {kExclRestorePoints, fRestorePoints},
};

// Entries of the list are typed in an edit of six characters; the buffer also takes the
// longer pieces a settings file may hold.
constexpr int kEntryCapacity = kPathCapacity;
// The list is written while it is shorter than this, so that one more entry of up to six
// characters and its bar still fit the 260 characters of `fileTypes`.
constexpr size_t kFileTypesFillLimit = 254;

}   // namespace

DWORD ExclusionsPageActivate(PageControls& c, const PackageJob& job)
{
    for (const BoxBit& b : kShown) c.SetChecked(b.id, job.exclude & b.bit);
    c.Enable(kExclAlarm, false);
    c.Enable(kExclLog, false);
    c.Enable(kExclWorkstat, false);
    c.ClearItems(kExclTypeList);
    const wchar_t* piece = job.fileTypes;
    while (*piece) {
        const wchar_t* bar = wcschr(piece, L'|');
        size_t length = bar ? (size_t)(bar - piece) : wcslen(piece);
        if (length > 0) {
            wchar_t entry[kEntryCapacity];
            wcsncpy(entry, piece, length);
            entry[length] = 0;
            c.AppendItem(kExclTypeList, entry);
        }
        piece += length;
        if (*piece == L'|') ++piece;
    }
    return PSWIZB_BACK | PSWIZB_NEXT;
}

void ExclusionsPageAdd(PageControls& c)
{
    wchar_t typed[16];
    if (!c.GetText(kExclTypeEdit, typed, 16)) typed[0] = 0;
    wchar_t* ext = typed[0] == L'.' ? typed + 1 : typed;
    if (!ext[0] || wcspbrk(ext, L".\\?<>~|")) {
        c.Beep();
        return;
    }
    CharLowerW(ext);
    int count = c.ItemCount(kExclTypeList);
    for (int i = 0; i < count; ++i) {
        wchar_t entry[kEntryCapacity];
        if (c.ItemText(kExclTypeList, i, entry, kEntryCapacity) && StrEqual(entry, ext)) return;
    }
    c.AppendItem(kExclTypeList, ext);
}

void ExclusionsPageRemove(PageControls& c)
{
    int selection = c.Selection(kExclTypeList);
    if (selection < 0) {
        c.Beep();
        return;
    }
    c.DeleteItem(kExclTypeList, selection);
}

PageAnswer ExclusionsPageLeave(PageControls& c, PackageJob& job)
{
    for (const BoxBit& b : kStored) job.exclude = c.IsChecked(b.id) ? (job.exclude | b.bit) : (job.exclude & ~b.bit);
    wchar_t types[kPathCapacity] = L"";
    size_t length = 0;
    int count = c.ItemCount(kExclTypeList);
    for (int i = 0; i < count && length < kFileTypesFillLimit; ++i) {
        wchar_t entry[kEntryCapacity];
        if (!c.ItemText(kExclTypeList, i, entry, kEntryCapacity)) continue;
        size_t add = wcslen(entry) + 1;
        // An entry that does not fit whole is left out: a cut one would exclude another type.
        if (length + add >= kPathCapacity) break;
        // Fits: measured above.
        (void)StrAppend(types, entry);
        (void)StrAppend(types, L"|");
        length += add;
    }
    (void)StrCopy(job.fileTypes, types);   // fits: a buffer of the same size
    return kPageGoOn;
}

namespace {

class ExclusionsPage : public WizardPageHandler {
public:
    void OnInit(HWND page) override { DialogControls(page).LimitText(kExclTypeEdit, 6); }
    DWORD OnSetActive(HWND page) override
    {
        DialogControls c(page);
        return ExclusionsPageActivate(c, *g_wizardJob);
    }
    PageAnswer OnKillActive(HWND page) override
    {
        DialogControls c(page);
        return ExclusionsPageLeave(c, *g_wizardJob);
    }
    void OnCommand(HWND page, int id, int code) override
    {
        if (code != BN_CLICKED) return;
        DialogControls c(page);
        if (id == kExclTypeAdd) ExclusionsPageAdd(c);
        else if (id == kExclTypeRemove) ExclusionsPageRemove(c);
    }
    void OnHelp(HWND page) override { ShowHelpContext(GetParent(page), kHelpExclusionsPage); }
};

}   // namespace

INT_PTR CALLBACK ExclusionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    static ExclusionsPage handler;
    return DispatchWizardPage(handler, page, message, wParam, lParam);
}
