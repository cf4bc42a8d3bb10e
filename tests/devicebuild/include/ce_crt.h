// ce_crt.h - on the device, the C run-time's wide-text calls (_wfopen, wcstombs,
// mbstowcs) come with its own <stdio.h> and <stdlib.h>; so do they here.
#pragma once

#include <stdio.h>
#include <stdlib.h>
