#include "packager/entry.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    return PackagerMain(instance, commandLine);
}
