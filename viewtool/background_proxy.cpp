#include "viewtool/background_proxy.h"

#include "base/raii.h"

const wchar_t kProxyEventName[] = L"QDXProxyExitEvent";

bool RequestProxyExit()
{
    UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, kProxyEventName));
    if (!event.valid()) return false;
    return SetEvent(event.get()) != FALSE;
}
