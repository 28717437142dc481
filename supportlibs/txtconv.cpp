#include "supportlibs/txtconv.h"

namespace {

struct NumberedText {
    int number;
    const wchar_t* text;
};

const NumberedText kTexts[] = {
    {kTxtOsRefused, L"Dieses Betriebssystem wird von %s nicht unterstützt.\n"
                    L"Benötigt wird Windows Vista oder eine neuere Windows-Version."},
};

}   // namespace

const wchar_t* TxtGetText(int number)
{
    for (const NumberedText& t : kTexts)
        if (t.number == number) return t.text;
    return L"";
}
