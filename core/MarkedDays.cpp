// MarkedDays - reading, looking up and writing the marks of Days.txt.
#include "MarkedDays.h"

#include <limits.h>

#include <ce_crt.h>
#include <stdlib.h>
#include <string.h>

#include "Invariant.h"
#include "LineScan.h"
#include "Settings.h"

namespace {

void ClearSlot(MarkedDay& slot) {
    slot.year = 0;
    slot.month = 0;
    slot.day = 0;
    slot.text[0] = 0;
}

void ClearTable(MarkedDayTable& table) {
    for (int i = 0; i < MaxMarkedDays; ++i) ClearSlot(table.days[i]);
    table.count = 0;
    table.unread = 0;
    table.openError = 0;
    FreeMarkedDayRest(table);
}

bool IsLineEnd(char b) {
    return b == '\n' || b == '\0';
}

// Converts the file's bytes to wide text line by line, so that a bad byte spoils only its
// own character and every line end (LF or NUL) stays in place. Lines are converted as the
// scan reaches them: once the table is full the rest of the file is kept as bytes, and a
// large file is never converted past its 80th record.
struct LineDecoder {
    const char* bytes;
    long size;
    long next;     // byte offset of the first line not yet converted
    WCHAR* text;   // size + 1 characters (malloc); never more characters than bytes
    int n;         // characters converted so far; text[n] is 0
    long nextLf;   // offset of the first LF at or after the last search (size: none)
    long nextNul;  // the same for NUL
};

long NextByte(const char* bytes, long from, long size, char b) {
    const void* found = memchr(bytes + from, b, size_t(size - from));
    return found ? long((const char*)found - bytes) : size;
}

bool StartDecoder(LineDecoder& d, const char* bytes, long size) {
    d.bytes = bytes;
    d.size = size;
    d.next = 0;
    d.n = 0;
    d.nextLf = -1;
    d.nextNul = -1;
    d.text = (WCHAR*)malloc(sizeof(WCHAR) * (size_t(size) + 1));
    if (!d.text) return false;
    d.text[0] = 0;
    return true;
}

// Converts the next line with its line end; false when the whole file is converted.
bool DecodeLine(LineDecoder& d) {
    if (d.next >= d.size) return false;
    const char* bytes = d.bytes;
    long start = d.next;
    // The line ends at its first LF or NUL, whichever comes first. Each search result is
    // kept until the scan passes it, so every byte is searched once however the two kinds
    // of line end mix (a file of NULs is one empty line a byte).
    if (d.nextLf < start) d.nextLf = NextByte(bytes, start, d.size, '\n');
    if (d.nextNul < start) d.nextNul = NextByte(bytes, start, d.size, '\0');
    long end = d.nextLf < d.nextNul ? d.nextLf : d.nextNul;
    if (end > start) {
        // Never more characters than bytes in both code pages.
        d.n += MultiByteToWideChar(CP_ACP, 0, bytes + start, int(end - start), d.text + d.n,
                                   int(end - start));
    }
    if (end < d.size) d.text[d.n++] = WCHAR((unsigned char)bytes[end]);
    d.next = end + 1;
    d.text[d.n] = 0;
    return true;
}

// Converts lines until at least count characters are there or the file ends.
void DecodeUpTo(LineDecoder& d, int count) {
    while (d.n < count && DecodeLine(d)) {}
}

// Byte offset just past the k-th line end (k counted from 1) of bytes.
long ByteAfterLineEnd(const char* bytes, long size, int k) {
    for (long i = 0; i < size; ++i) {
        if (IsLineEnd(bytes[i]) && --k == 0) return i + 1;
    }
    return size;
}

void ScanText(MarkedDayTable& table, LineDecoder& d) {
    const char* bytes = d.bytes;
    const long size = d.size;
    int p = 0;
    int lineEnds = 0;  // line ends passed so far, to find the rest's byte offset
    while (table.count < MaxMarkedDays) {
        // A line is converted whole, so once text[p] is there its line end is too.
        DecodeUpTo(d, p + 3);
        const WCHAR* text = d.text;
        const int n = d.n;
        if (p >= n) break;
        bool start = p + 2 < n && text[p + 2] == '.' && DigitValue(text[p]) >= 0;
        if (!start) {
            if (text[p] == '\n' || text[p] == 0) ++lineEnds;
            ++p;
            continue;
        }
        int end = p;
        while (end < n && text[end] != '\n' && text[end] != 0) ++end;
        MarkedDay& slot = table.days[table.count];
        ScanMarkLine(text + p, end - p, &slot.day, &slot.month, &slot.year, slot.text,
                     MarkTextCapacity);
        // The file stores months 1-12. A month clamped to the smallest int by the scan
        // stays as it is rather than overflow; it matches no date either way.
        if (slot.month != INT_MIN) slot.month -= 1;
        table.count += 1;
        p = end;
        if (table.count == MaxMarkedDays && (p < n || d.next < size)) {
            long from = ByteAfterLineEnd(bytes, size, lineEnds + 1);
            if (from < size) {
                table.rest = (char*)malloc(size_t(size - from));
                if (table.rest) {
                    memcpy(table.rest, bytes + from, size_t(size - from));
                    table.restSize = int(size - from);
                } else {
                    // Without the rest a write would drop the lines after the 80th record.
                    table.unread = 1;
                }
            }
        }
    }
}

// The file may not be written when it exists but cannot be opened for writing (as
// emptying it in place would fail); a rename over it would ignore that.
bool MayReplace(const WCHAR* path) {
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return true;
    FILE* f = _wfopen(path, TEXT("r+"));
    if (!f) return false;
    fclose(f);
    return true;
}

bool WriteBytes(HANDLE file, const void* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, NULL) && written == size;
}

// The mark's line in the code page (malloc), its size in *size; null when it cannot be made.
char* EncodeLine(const MarkedDay& mark, int* size) {
    WCHAR line[1024];
    int length = wsprintfW(line, TEXT("%02d.%02d.%04d %s\n"), mark.day, mark.month + 1, mark.year,
                           mark.text);
    int bytes = WideCharToMultiByte(CP_ACP, 0, line, length, NULL, 0, NULL, NULL);
    if (bytes <= 0) return NULL;
    char* buffer = (char*)malloc(size_t(bytes));
    if (!buffer) return NULL;
    WideCharToMultiByte(CP_ACP, 0, line, length, buffer, bytes, NULL, NULL);
    *size = bytes;
    return buffer;
}

bool WriteLine(HANDLE file, const MarkedDay& mark) {
    int bytes = 0;
    char* buffer = EncodeLine(mark, &bytes);
    if (!buffer) return false;
    bool ok = WriteBytes(file, buffer, DWORD(bytes));
    free(buffer);
    return ok;
}

// How many names a write tries for its new file before it gives up.
const int NewFileNames = 16;

// Creates the new file beside path under a name that belongs to this process alone:
// Days.txt.<process id>.new, so that two processes saving at once never share one. The
// file is made by this call (CREATE_NEW), never opened through what is there: a file of the
// same name can only be left over from an earlier process that had the same id and was
// cut off, and is deleted first; a link is deleted as a link. Should the name stay taken
// (a folder), Days.txt.<id>.1.new and on are tried. temp receives the name.
HANDLE CreateNewFile(const WCHAR* path, WCHAR* temp) {
    const DWORD process = GetCurrentProcessId();
    for (int i = 0; i < NewFileNames; ++i) {
        WCHAR suffix[32];
        if (i == 0)
            wsprintfW(suffix, TEXT(".%u.new"), process);
        else
            wsprintfW(suffix, TEXT(".%u.%d.new"), process, i);
        if (lstrlenW(path) + lstrlenW(suffix) >= MAX_PATH) return INVALID_HANDLE_VALUE;
        lstrcpyW(temp, path);
        lstrcatW(temp, suffix);
        for (int attempt = 0; attempt < 2; ++attempt) {
            HANDLE file =
                CreateFileW(temp, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE) return file;
            // Any failure but a taken name (a read-only folder, full storage) comes again
            // under every other name.
            DWORD error = GetLastError();
            bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                         (error == ERROR_ACCESS_DENIED &&
                          GetFileAttributesW(temp) != INVALID_FILE_ATTRIBUTES);
            if (!taken) return INVALID_HANDLE_VALUE;
            if (attempt == 0 && !DeleteFileW(temp)) break;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Whether the process of that id has ended; one that cannot be asked about counts as running.
bool ProcessEnded(DWORD id) {
    HANDLE process = OpenProcess(0, FALSE, id);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

bool ReadNumber(const WCHAR*& p, DWORD& value) {
    if (*p < '0' || *p > '9') return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value > 429496728) return false;
        value = value * 10 + DWORD(*p - '0');
    }
    return true;
}

// The process id in a new file's name after its "Days.txt." (<id>.new or <id>.<n>.new); 0
// when the name is no such name.
DWORD NewFileProcess(const WCHAR* tail) {
    DWORD id = 0, n = 0;
    if (!ReadNumber(tail, id)) return 0;
    if (*tail == '.' && tail[1] >= '0' && tail[1] <= '9') {
        ++tail;
        if (!ReadNumber(tail, n)) return 0;
    }
    return lstrcmpiW(tail, TEXT(".new")) == 0 ? id : 0;
}

// Removes the new files beside path that saves cut off before their rename left behind:
// those whose process has ended. A running process's new file may be its save under way.
void RemoveLeftovers(const WCHAR* path) {
    const int folderLength = [&] {
        int slash = -1;
        for (int i = 0; path[i]; ++i)
            if (path[i] == '\\') slash = i;
        return slash + 1;
    }();
    const WCHAR* fileName = path + folderLength;  // "Days.txt"
    const int nameLength = lstrlenW(fileName);
    WCHAR pattern[MAX_PATH];
    if (lstrlenW(path) + 6 >= MAX_PATH) return;
    lstrcpyW(pattern, path);
    lstrcatW(pattern, TEXT(".*.new"));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (lstrlenW(found.cFileName) <= nameLength + 1 || found.cFileName[nameLength] != '.')
            continue;
        DWORD id = NewFileProcess(found.cFileName + nameLength + 1);
        if (id == 0 || id == self || !ProcessEnded(id)) continue;
        WCHAR leftover[MAX_PATH];
        if (folderLength + lstrlenW(found.cFileName) >= MAX_PATH) continue;
        lstrcpynW(leftover, path, folderLength + 1);
        lstrcatW(leftover, found.cFileName);
        DeleteFileW(leftover);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Puts the finished new file in place of path in one step.
BOOL PutInPlace(const WCHAR* temp, const WCHAR* path) {
#ifdef UNDER_CE
    // The device replaces an existing file with DeleteAndRenameFile; a first write has
    // nothing to replace.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return DeleteAndRenameFile(path, temp);
    // Another process's first write may put a file there in between.
    if (MoveFileW(temp, path)) return TRUE;
    return GetLastError() == ERROR_ALREADY_EXISTS && DeleteAndRenameFile(path, temp);
#else
    return MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
#endif
}

// Writes the table and the remembered rest into a new file and renames it over path.
// True when the new content is in place.
bool ReplaceFile(const MarkedDayTable& table, const WCHAR* path) {
    RemoveLeftovers(path);
    WCHAR temp[MAX_PATH];
    HANDLE file = CreateNewFile(path, temp);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (int i = 0; i < table.count && ok; ++i) ok = WriteLine(file, table.days[i]);
    if (ok && table.rest && table.restSize > 0)
        ok = WriteBytes(file, table.rest, DWORD(table.restSize));
    if (!CloseHandle(file)) ok = false;
    if (!ok || !PutInPlace(temp, path)) {
        DeleteFileW(temp);
        return false;
    }
    return true;
}

}  // namespace

bool BuildDaysFilePath(const WCHAR* installation, WCHAR* path) {
    if (lstrlenW(installation) + 9 >= MAX_PATH) return false;
    wsprintfW(path, TEXT("%s\\Days.txt"), installation);
    return true;
}

void FreeMarkedDayRest(MarkedDayTable& table) {
    if (table.rest) free(table.rest);
    table.rest = NULL;
    table.restSize = 0;
}

void ReadMarkedDays(MarkedDayTable& table, const WCHAR* installation) {
    ClearTable(table);
    WCHAR path[MAX_PATH];
    if (!BuildDaysFilePath(installation, path)) return;
    FILE* f = _wfopen(path, TEXT("r+"));
    DWORD openError = f ? 0 : GetLastError();
    // A file the user may read but not write (mode 0444) still has its marks: read them, and
    // let a write fail as it does for such a file.
    if (!f && openError == ERROR_ACCESS_DENIED) f = _wfopen(path, TEXT("r"));
    if (!f) {
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                FILE* created = _wfopen(path, TEXT("w"));
                if (created) fclose(created);
            }
            return;
        }
        // There, but not opened (no permission, or no regular file): its marks are unknown,
        // not absent.
        table.unread = 1;
        table.openError = openError ? openError : ERROR_ACCESS_DENIED;
        return;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size == 0) {
        fclose(f);
        return;
    }
    // A size that ftell cannot give (past the range of long) or one over the bound is not
    // read; neither is a file that ends before or goes on after the size it gave.
    char* bytes = NULL;
    if (size > 0 && size <= MaxDaysFileBytes && fseek(f, 0, SEEK_SET) == 0)
        bytes = (char*)malloc(size_t(size));
    bool whole =
        bytes && fread(bytes, 1, size_t(size), f) == size_t(size) && fgetc(f) == EOF && !ferror(f);
    fclose(f);
    if (!whole) {
        free(bytes);
        table.unread = 1;
        return;
    }
    LineDecoder decoder;
    if (StartDecoder(decoder, bytes, size)) {
        ScanText(table, decoder);
        free(decoder.text);
    } else {
        table.unread = 1;
    }
    free(bytes);
}

bool WriteMarkedDays(MarkedDayTable& table, const WCHAR* installation, const SYSTEMTIME& today,
                     RepaintRequest repaint) {
    PurgeMarkedDays(table, today);
    WCHAR path[MAX_PATH];
    bool written = !table.unread && BuildDaysFilePath(installation, path) && MayReplace(path) &&
                   ReplaceFile(table, path);
    if (repaint) repaint();
    return written;
}

void PurgeMarkedDays(MarkedDayTable& table, const SYSTEMTIME& today) {
    int y = today.wYear;
    int m = int(today.wMonth) - 1;
    int d = today.wDay;
    int kept = 0;
    for (int i = 0; i < table.count; ++i) {
        const MarkedDay& r = table.days[i];
        bool keep = r.day != 0 && (r.year == 0 || r.year > y || r.month > m || r.day >= d);
        if (!keep) continue;
        if (kept != i) table.days[kept] = r;
        ++kept;
    }
    for (int i = kept; i < MaxMarkedDays; ++i) ClearSlot(table.days[i]);
    table.count = kept;
}

MarkMatch LookupMarkedDay(const MarkedDayTable& table, int year, int month, int day) {
    for (int i = 0; i < table.count; ++i) {
        const MarkedDay& r = table.days[i];
        if ((r.year == 0 || r.year == year) && r.month == month && r.day == day)
            return r.year != 0 ? MarkDated : MarkYearly;
    }
    return MarkNone;
}

int FindDatedMark(const MarkedDayTable& table, int year, int month, int day, MarkSearch which) {
    int found = -1;
    for (int i = 0; i < table.count; ++i) {
        const MarkedDay& r = table.days[i];
        if (r.year == year && r.month == month && r.day == day) {
            found = i;
            if (which == FindFirst) break;
        }
    }
    return found;
}

int AppendMark(MarkedDayTable& table, int year, int month, int day, const WCHAR* text) {
    if (table.count >= MaxMarkedDays) return -1;
    MarkedDay& slot = table.days[table.count];
    slot.year = year;
    slot.month = month;
    slot.day = day;
    lstrcpynW(slot.text, text ? text : TEXT(""), MarkTextCapacity);
    return table.count++;
}

void SetMarkText(MarkedDayTable& table, int index, const WCHAR* text) {
    KB_INVARIANT(index >= 0 && index < table.count);
    lstrcpynW(table.days[index].text, text ? text : TEXT(""), MarkTextCapacity);
}

void ClearMarkDate(MarkedDayTable& table, int index) {
    KB_INVARIANT(index >= 0 && index < table.count);
    table.days[index].year = 0;
    table.days[index].month = 0;
    table.days[index].day = 0;
}

const MarkedDay& Record(const MarkedDayTable& table, int index) {
    KB_INVARIANT(index >= 0 && index < table.count);
    return table.days[index];
}

int MarkedDayCount(const MarkedDayTable& table) {
    return table.count;
}

void ForEachRestMark(const MarkedDayTable& table, RestMarkVisitor visit, void* context) {
    const char* bytes = table.rest;
    const long size = table.rest ? table.restSize : 0;
    WCHAR* text = NULL;
    long capacity = 0;
    MarkedDay mark;
    for (long start = 0; start < size;) {
        // One line up to its LF or NUL, converted on its own as the table's lines are.
        long end = start;
        while (end < size && !IsLineEnd(bytes[end])) ++end;
        long length = end - start;
        if (length > 0) {
            if (length > capacity) {
                WCHAR* grown = (WCHAR*)realloc(text, sizeof(WCHAR) * size_t(length));
                if (!grown) break;
                text = grown;
                capacity = length;
            }
            int n = MultiByteToWideChar(CP_ACP, 0, bytes + start, int(length), text, int(length));
            // A mark starts at the first digit of the line that has a full stop two places on.
            for (int p = 0; p + 2 < n; ++p) {
                if (text[p + 2] != '.' || DigitValue(text[p]) < 0) continue;
                ClearSlot(mark);
                ScanMarkLine(text + p, n - p, &mark.day, &mark.month, &mark.year, mark.text,
                             MarkTextCapacity);
                if (mark.month != INT_MIN) mark.month -= 1;
                visit(mark, context);
                break;
            }
        }
        start = end + 1;
    }
    free(text);
}

bool AppendRestMark(MarkedDayTable& table, int year, int month, int day, const WCHAR* text) {
    MarkedDay mark;
    mark.year = year;
    mark.month = month;
    mark.day = day;
    lstrcpynW(mark.text, text ? text : TEXT(""), MarkTextCapacity);
    int size = 0;
    char* line = EncodeLine(mark, &size);
    if (!line) return false;
    // A rest that ends without a line end gets one first, so that the new mark has its own line.
    bool open = table.rest && table.restSize > 0 && !IsLineEnd(table.rest[table.restSize - 1]);
    int from = table.rest ? table.restSize : 0;
    int grown = from + (open ? 1 : 0) + size;
    char* rest = (char*)realloc(table.rest, size_t(grown));
    if (!rest) {
        free(line);
        return false;
    }
    if (open) rest[from++] = '\n';
    memcpy(rest + from, line, size_t(size));
    free(line);
    table.rest = rest;
    table.restSize = grown;
    return true;
}

bool LockDaysFile(const WCHAR* installation, DaysFileLock& lock) {
    lock.file = INVALID_HANDLE_VALUE;
    WCHAR path[MAX_PATH];
    if (!BuildDaysFilePath(installation, path) || lstrlenW(path) + 5 >= MAX_PATH) return false;
    lstrcatW(path, TEXT(".lock"));
    HANDLE file =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    // One byte stands for the whole file; the lock file itself stays empty.
    OVERLAPPED at = {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        CloseHandle(file);
        return false;
    }
    lock.file = file;
    return true;
}

void UnlockDaysFile(DaysFileLock& lock) {
    if (lock.file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED at = {};
    UnlockFileEx(lock.file, 0, 1, 0, &at);
    CloseHandle(lock.file);
    lock.file = INVALID_HANDLE_VALUE;
}

bool ChangeMarkedDays(MarkedDayTable& table, const WCHAR* installation, const SYSTEMTIME& today,
                      MarkedDaysChange change, void* context, RepaintRequest repaint) {
    DaysFileLock lock;
    const bool locked = LockDaysFile(installation, lock);
    // Read again even when the file seems unchanged: a change of the same size within the
    // file time's granularity would not show, and a read is cheap beside the write.
    ReadMarkedDays(table, installation);
    PurgeMarkedDays(table, today);
    // The change goes into the table even when nothing can be written, so that the table
    // shows it until the next read, as after any failed write.
    const bool changed = change(table, context);
    const bool written = changed && locked && WriteMarkedDays(table, installation, today, NULL);
    UnlockDaysFile(lock);
    if (repaint) repaint();
    return written;
}
