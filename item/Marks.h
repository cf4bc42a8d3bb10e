// Marks.h - the item's marked days: the module's one MarkedDayTable and everything that
// reads it into memory, changes it or saves it.
//
// Nothing else in the item touches the table. The paint asks for the marks of a day and,
// in the full build, runs the due reminders through here; the editor applies its commands
// here; the reload tick and the window creation read the file again here. Every change
// reaches Days.txt through WriteMarks.
#pragma once

#include <windows.h>

#include "core/MarkedDays.h"
#include "core/MonthView.h"

#include "Decisions.h"

// Replaces the table with the marks of Days.txt in the install folder.
void ReloadMarks();
// Releases what the table holds on the heap (the bytes of Days.txt kept after its last
// record); the module entry calls it when the module is unloaded.
void ReleaseMarks();
// The marks lookup that the month view asks once a day.
MarkMatch LookupItemMark(int year, int month, int day);

#ifndef KB_VIEW_ONLY
// Index of the first or last mark dated exactly (year, month 0-11, day), or -1.
int FindItemMark(int year, int month, int day, MarkSearch which);
// The text of the mark at index (a valid index from FindItemMark).
LPCWSTR ItemMarkText(int index);
int ItemMarkCount();
// Carries out an editor command's change in the table: the mark at index gets text
// (ChangeSetText), a new mark of (year, month, day) with text is added (ChangeAppend), the
// mark at index loses its date (ChangeClear); ChangeNone changes nothing. The change is also
// kept for the next WriteMarks.
void ApplyMarkChange(MarkChange change, int index, int year, int month, int day, LPCWSTR text);
// Saves the kept editor change and drops the raised reminders' marks, applied to Days.txt as
// it is now (under the writers' lock, read again, so that other writers' changes stay); the
// table then holds the file. Whether the file now holds the change.
BOOL WriteMarks();
// Raises the reminder of every mark due at now and saves the table without them.
void CheckReminders(const ClockReading& now);
#endif
