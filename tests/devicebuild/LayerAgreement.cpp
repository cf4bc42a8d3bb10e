// LayerAgreement.cpp - compiled by the desktop cross compiler only (check.sh), never on
// Linux: the desktop's own declarations, records and constants, checked against the
// static_asserts that LayerScan and LayerValues wrote from our layer's headers.
#include <windows.h>
#include <commdlg.h>
#include <stddef.h>

#include <type_traits>

#include "handheld.h"
#include "regsave.h"

#include "layer_signatures.inc"
#include "layer_values.inc"
