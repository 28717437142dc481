// kvunpack: restores Kalvor packages (the self-extracting package itself, or a given ZIP).
#include "unpacker/options.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    return UnpackMain(instance, commandLine);
}
