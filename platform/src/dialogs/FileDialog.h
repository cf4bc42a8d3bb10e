// FileDialog - GetOpenFileNameW: a modal chooser over the device file system.
//
// The dialog is a window of the layer over the screen: its title (lpstrTitle, else
// "Open"), the current folder, a list of its subfolders and of the files that match the
// chosen filter, a name box, a button that steps through the filters, Ok and Cancel. It
// starts in the folder of the file name already in lpstrFile (or lpstrInitialDir), with
// that name in the box. It runs its own message loop until the user (or a script's
// `answer`) decides. A chosen path that does not fit nMaxFile characters with its
// terminator is refused: the call returns 0 and the buffer stays as it was.
#pragma once

#include <string>

#include "commdlg.h"

namespace ce::dialogs {

// Copies path into the caller's buffer of capacity characters, with its terminator, and
// fills the offsets of the name and of the extension. Returns false, touching nothing,
// when the path and its terminator do not fit.
bool StoreChosenPath(const std::u16string& path, OPENFILENAMEW& ofn);

}  // namespace ce::dialogs
