// StartLogger - a program that only says it was started: it writes the `process start`
// line that todayhost writes for a CreateProcessW of it, then ends.
#include <windows.h>

#include "shell/EventLine.h"
#include "shell/StartLine.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    kbwin::EventLine(kbwin::StartLine());
    return 0;
}
