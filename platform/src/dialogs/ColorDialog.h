// ColorDialog - ChooseColor: a modal colour chooser.
//
// The dialog is a window of the layer over the screen: a palette of 48 colours (seven hues
// in six shades and a column of greys), the sixteen custom colours of the caller, red,
// green and blue values in three boxes, a swatch of the colour as it stands, "Add" (puts the
// colour into the next custom slot), Ok and Cancel. With CC_RGBINIT it starts at
// rgbResult, else at black. Ok returns non-zero with rgbResult set and the custom colours
// written back to the caller's sixteen; Cancel returns 0 and changes neither. A script's
// `answer color R G B` is taken as Ok with that colour; the custom colours stay as they were.
#pragma once

#include "commdlg.h"

namespace ce::dialogs {

constexpr int kPaletteColumns = 8;
constexpr int kPaletteRows = 6;
constexpr int kCustomColors = 16;

// Palette cell index (row * kPaletteColumns + column) -> colour.
COLORREF PaletteColor(int index);

// A component typed into a box: its digits as a number, clamped to 0..255; no digits give 0.
int ParseComponentText(const WCHAR* text);

}  // namespace ce::dialogs
