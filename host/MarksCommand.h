// MarksCommand - `todayhost marks export|import`: the device's Days.txt as iCalendar text and
// iCalendar events added to it, always through the core's marked days store, so that the
// file keeps the device's code page, the store's line form and its whole-file replace.
//
// Import adds the new marks after the marks already there: yearly marks first, then dated
// marks by date. A mark already there (the same text on the same date, or a yearly mark of
// that text on that day and month) is not added again. It prints one line for each entry
// that gave no mark, one for each text the store cannot keep as it is (a character the code
// page cannot hold, a text past 259 characters), the marks that fall past the 80 records the
// item reads, and "added N, already there M, skipped K". With dryRun it writes nothing.
// The marks are merged into Days.txt as it is under the writers' lock, so that imports and
// the item saving at the same time keep each other's marks. A Days.txt that cannot be read
// (no permission, not a regular file, past the store's bound) fails both commands, with
// the file named: an export would otherwise say the device has no marks.
#pragma once

#include "CommandLine.h"

namespace host {

// The device must be open (InitDevice) and the clock set. Both return the exit code and
// print errors to standard error as "todayhost: ...".
int ExportMarks(const Options& o);
int ImportMarks(const Options& o);

}  // namespace host
