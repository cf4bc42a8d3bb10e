// aygshell.h - the handheld shell's calls under the name the device sources include
// them by; the declarations are in handheld.h.
#pragma once

#include "handheld.h"
