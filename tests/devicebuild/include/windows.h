// windows.h - the desktop's own windows.h, then what the handheld adds to it (handheld.h).
#pragma once

#include_next <windows.h>

#include "handheld.h"
