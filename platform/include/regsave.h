// regsave.h - several registry writes of one program stored all or nothing.
//
// An extension of this layer, not a call of the handheld's: the handheld has no registry
// transactions. A program that saves several values that belong together (the options
// program's seven settings) brackets its writes:
//
//   if (RegBeginSave() == ERROR_SUCCESS) {
//       BOOL written = ...RegSetValueExW calls...;
//       saved = RegEndSave(written) == ERROR_SUCCESS && written;
//   }
//
// Every write of the program between the two calls is kept back and stored when RegEndSave
// is given TRUE, or dropped: a write that fails in between (a full disk, among the causes)
// makes the whole save fail, and then none of its values is stored. Reads in between see the
// save's own writes. Every other registry call behaves as without a save.
#pragma once

#include "winbase.h"

// Waits for the registry's write lock as a write does. ERROR_SUCCESS; ERROR_CANTWRITE when
// another program holds the lock past the wait, ERROR_ACCESS_DENIED when the registry may
// only be read, ERROR_CANTOPEN when it cannot be opened, ERROR_BUSY when a save is open.
LONG WINAPI RegBeginSave(void);
// commit TRUE: stores every write since RegBeginSave, ERROR_SUCCESS; ERROR_CANTWRITE when
// one of them failed or they cannot be stored, and then nothing of them is. commit FALSE:
// drops them. ERROR_INVALID_FUNCTION without a save.
LONG WINAPI RegEndSave(BOOL commit);
