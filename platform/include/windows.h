// windows.h - the platform's API as our Windows CE layer provides it on Linux.
//
// Device code includes this header (and aygshell.h, todaycmn.h, commdlg.h where it needs
// them) exactly as it would with the device SDK.
#pragma once

#include "windef.h"
#include "winbase.h"
#include "winreg.h"
#include "winuser.h"
#include "wingdi.h"
#include "ce_crt.h"
