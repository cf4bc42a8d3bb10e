// todaycmn.h - the Today screen's records and messages under the name the device sources
// include them by; the declarations are in handheld.h.
#pragma once

#include "handheld.h"
