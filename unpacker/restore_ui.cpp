// The one helper of the restore's callback interface.
#include "unpacker/restore_ui.h"

void RestoreUi::Message(UINT textId, UINT style, ...)
{
    va_list args;
    va_start(args, style);
    MessageV(textId, style, args);
    va_end(args);
}
