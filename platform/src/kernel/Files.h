// Files - the layer's file handles (CreateFileW), for CloseHandle.
#pragma once

#include "windows.h"

namespace ce::kernel {

// Closes h when it is a file handle of CreateFileW; false when it is not one.
bool CloseFileHandle(HANDLE h);

}  // namespace ce::kernel
