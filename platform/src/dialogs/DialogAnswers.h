// DialogAnswers - how a script decides the next common dialog.
//
// The script command `answer` queues one answer: `answer file PATH` (a device path, as a
// JSON string or a bare word), `answer color R G B` (each 0..255) or `answer cancel`. A
// dialog that opens takes the oldest queued answer and ends with it at once; a dialog that
// is already open when the answer arrives is woken (kAnswerMessage is posted to it) and
// takes it then. Without an answer a dialog waits for the user, as it does outside scripts.
//
// The dialogs also write their outcome to the event log:
//   dialog open kind=color initial=RRGGBB
//   dialog open kind=file title="..." filter="name|pattern|..." file="..."
//   dialog color result=RRGGBB
//   dialog file path="..."
//   dialog cancel
//   dialog refused path="..." reason=too-long
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "windows.h"

namespace ce::dialogs {

// Posted to the open dialog when an answer arrives while it waits.
constexpr UINT kAnswerMessage = WM_APP + 0x3D1;

struct DialogAnswer {
    enum class Kind { File, Color, Cancel };
    Kind kind = Kind::Cancel;
    std::u16string path;  // Kind::File
    COLORREF color = 0;   // Kind::Color
};

// The arguments after `answer`; false with an error text when they are not one of the
// three forms.
bool ParseAnswerArgs(const std::vector<std::string>& args, DialogAnswer& answer,
                     std::string& error);

void QueueAnswer(const DialogAnswer& answer);
std::optional<DialogAnswer> TakeAnswer();
void ClearAnswers();

// The dialog that is open now (null when none), so that a late answer can wake it.
void SetOpenDialog(HWND dialog);
HWND OpenDialog();

// "0A141E" for RGB(10, 20, 30).
std::string HexOfColor(COLORREF color);

// Runs the modal loop until done is set. A quit message taken on the way is posted again,
// so that the loop outside the dialog ends too; returns false in that case.
bool RunModalLoop(const bool& done);

}  // namespace ce::dialogs
