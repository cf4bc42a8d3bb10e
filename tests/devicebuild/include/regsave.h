// regsave.h - the registry save of our layer (several writes stored all or nothing), for
// the device compile check: declarations only. Our layer provides the calls; the Win32
// build's shell stand-in (handheld.dll) provides them on desktop Windows.
#pragma once

#include <windows.h>

extern "C" {
LONG WINAPI RegBeginSave(void);
LONG WINAPI RegEndSave(BOOL commit);
}
