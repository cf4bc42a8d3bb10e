// MarkedDays - the user's marks: yearly holidays (year 0) and dated events, kept in
// Days.txt in the install folder, one mark a line "%02d.%02d.%04d %s\n" (day, month 1-12,
// year, text), in the device's multibyte code page; in memory one MarkedDayTable.
//
// Capacities: MaxMarkedDays = 80 records, texts of at most 259 characters; Days.txt of at
// most MaxDaysFileBytes (128 MiB). A larger file, or one that cannot be read whole, is not
// read: the table stays empty and marked unread, and a write leaves the file as it is and
// reports that nothing was saved.
//
// Reading is forgiving: a byte that is not valid in the code page spoils only its own
// character (U+FFFD); a NUL ends a line like a line feed; a line longer than the text
// buffer keeps its first 259 characters. Lines after the 80th record are not read into the
// table but remembered as bytes and written back unchanged after the table's records.
//
// Writing never loses the old file: the new content goes into a new file beside it that
// belongs to the writing process alone (Days.txt.<process id>.new, made with CREATE_NEW),
// and is renamed over Days.txt only when it was written whole. A character that the
// code page cannot hold is written as '?'.
//
// Every writer of Days.txt (the item's editor and reminders, an import) changes the file as
// it is at the moment of its write: ChangeMarkedDays takes the lock that all of them take
// (DaysFileLock), reads the file again, applies only that writer's change, writes and
// releases. A change made meanwhile by another writer, or by a text editor, is kept.
//
// The table owns the remembered rest of the file (heap bytes): empty it with
// ReadMarkedDays or release it with FreeMarkedDayRest; do not copy a table that holds one.
#pragma once

#include <windows.h>

const int MaxMarkedDays = 80;
const int MarkTextCapacity = 260;  // wide characters, terminator included
const long MaxDaysFileBytes = 128L * 1024 * 1024;

struct MarkedDay {
    int year;   // 0 for a yearly mark
    int month;  // 0-11 (the file stores 1-12)
    int day;    // 1-31; 0 marks a cleared record that the next write drops
    WCHAR text[MarkTextCapacity];
};

struct MarkedDayTable {
    MarkedDay days[MaxMarkedDays];
    int count;
    // The bytes of Days.txt after the line of its 80th record, written back after the
    // records; null when there are none.
    char* rest;
    int restSize;
    // Non-zero when Days.txt exists but was not read (larger than MaxDaysFileBytes, it
    // could not be read whole, or it could not be opened at all: no permission, not a
    // regular file): WriteMarkedDays then writes nothing, so that marks it could not see
    // are never replaced by an empty table.
    int unread;
    // Why the file was not read when it could not be opened: the platform's error
    // (GetLastError of the open); 0 when it was opened.
    DWORD openError;
};

enum MarkMatch { MarkNone = 0, MarkDated = 1, MarkYearly = 2 };
enum MarkSearch { FindFirst = 0, FindLast = 1 };

// Called at the end of WriteMarkedDays, after the file is closed.
typedef void (*RepaintRequest)(void);

// Replaces the table's content with the marks of <installation>\Days.txt; a missing file
// is created empty.
void ReadMarkedDays(MarkedDayTable& table, const WCHAR* installation);
// Drops cleared and past dated marks (field by field against today, wMonth 1-12), compacts
// the table, writes the file and then calls repaint (when not null). Returns whether the file
// now holds the table; when it does not, the old file is left whole.
bool WriteMarkedDays(MarkedDayTable& table, const WCHAR* installation, const SYSTEMTIME& today,
                     RepaintRequest repaint);
// The first record in table order that matches (year 0 matches every year).
MarkMatch LookupMarkedDay(const MarkedDayTable& table, int year, int month, int day);
// Index of the first or last record with exactly these year, month and day, or -1.
int FindDatedMark(const MarkedDayTable& table, int year, int month, int day, MarkSearch which);
// Index of the new record, or -1 when the table is full. The text is cut to 259 characters.
int AppendMark(MarkedDayTable& table, int year, int month, int day, const WCHAR* text);
void SetMarkText(MarkedDayTable& table, int index, const WCHAR* text);
void ClearMarkDate(MarkedDayTable& table, int index);
const MarkedDay& Record(const MarkedDayTable& table, int index);
int MarkedDayCount(const MarkedDayTable& table);
// Releases the remembered rest of the file.
void FreeMarkedDayRest(MarkedDayTable& table);

// Drops cleared and past dated marks (as WriteMarkedDays does before it writes) and compacts
// the table.
void PurgeMarkedDays(MarkedDayTable& table, const SYSTEMTIME& today);

// The remembered rest of the file as marks, read line by line as the table's records are:
// visit is called for every mark line after the 80th record, in file order.
typedef void (*RestMarkVisitor)(const MarkedDay& mark, void* context);
void ForEachRestMark(const MarkedDayTable& table, RestMarkVisitor visit, void* context);
// Adds a mark line to the remembered rest, so that the next write puts it after the table's
// records (the item reads only the first 80). The text is cut to 259 characters. False when
// memory runs out; the rest is then unchanged.
bool AppendRestMark(MarkedDayTable& table, int year, int month, int day, const WCHAR* text);

// "<installation>\Days.txt" into path (MAX_PATH characters); false when it does not fit.
bool BuildDaysFilePath(const WCHAR* installation, WCHAR* path);

// The lock of the writers of Days.txt: the file Days.txt.lock beside it (made when missing,
// never removed, never holding anything), locked whole and exclusively with LockFileEx. A
// writer holds it from its read of Days.txt to the rename of its new file. LockDaysFile
// waits while another writer holds it (a writer holds it for one read and one write of the
// file) and is false when the lock file cannot be opened (a missing or read-only folder):
// nothing can then be written there either.
struct DaysFileLock {
    HANDLE file;
};
bool LockDaysFile(const WCHAR* installation, DaysFileLock& lock);
void UnlockDaysFile(DaysFileLock& lock);

// One writer's change, applied to the table as just read from the file (purged of cleared
// and past marks); false when the change cannot be made (nothing is then written).
typedef bool (*MarkedDaysChange)(MarkedDayTable& table, void* context);
// Under the lock: reads Days.txt into table, applies change, writes the table (as
// WriteMarkedDays), releases the lock, then calls repaint (when not null). The table then
// holds what the file holds; when the write fails it holds the file's marks with the change.
// Returns whether the file now holds the change.
bool ChangeMarkedDays(MarkedDayTable& table, const WCHAR* installation, const SYSTEMTIME& today,
                      MarkedDaysChange change, void* context, RepaintRequest repaint);
