// MarkedDays - reading, looking up and writing the marks of Days.txt.
#include "MarkedDays.h"

#include <limits.h>

#include <ce_crt.h>
#include <stdlib.h>
#include <string.h>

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
    long next;    // byte offset of the first line not yet converted
    WCHAR* text;  // size + 1 characters (malloc); never more characters than bytes
    int n;        // characters converted so far; text[n] is 0
};

bool StartDecoder(LineDecoder& d, const char* bytes, long size) {
    d.bytes = bytes;
    d.size = size;
    d.next = 0;
    d.n = 0;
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
    // The line ends at its first LF or NUL, whichever comes first.
    const void* lf = memchr(bytes + start, '\n', size_t(d.size - start));
    long end = lf ? long((const char*)lf - bytes) : d.size;
    const void* nul = memchr(bytes + start, '\0', size_t(end - start));
    if (nul) end = long((const char*)nul - bytes);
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

bool WriteLine(FILE* f, const MarkedDay& mark) {
    int bytes = 0;
    char* buffer = EncodeLine(mark, &bytes);
    if (!buffer) return false;
    bool ok = fwrite(buffer, 1, size_t(bytes), f) == size_t(bytes);
    free(buffer);
    return ok;
}

// Puts the finished new file in place of path in one step.
BOOL PutInPlace(const WCHAR* temp, const WCHAR* path) {
#ifdef UNDER_CE
    // The device replaces an existing file with DeleteAndRenameFile; a first write has
    // nothing to replace.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return DeleteAndRenameFile(path, temp);
    return MoveFileW(temp, path);
#else
    return MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
#endif
}

// Writes the table and the remembered rest into a new file and renames it over path.
// True when the new content is in place.
bool ReplaceFile(const MarkedDayTable& table, const WCHAR* path) {
    WCHAR temp[MAX_PATH];
    if (lstrlenW(path) + 4 >= MAX_PATH) return false;
    lstrcpyW(temp, path);
    lstrcatW(temp, TEXT(".new"));
    FILE* f = _wfopen(temp, TEXT("w"));
    if (!f) return false;
    bool ok = true;
    for (int i = 0; i < table.count && ok; ++i) ok = WriteLine(f, table.days[i]);
    if (ok && table.rest && table.restSize > 0)
        ok = fwrite(table.rest, 1, size_t(table.restSize), f) == size_t(table.restSize);
    if (fflush(f) != 0) ok = false;
    if (fclose(f) != 0) ok = false;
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
    if (!f) {
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND) {
            FILE* created = _wfopen(path, TEXT("w"));
            if (created) fclose(created);
        }
        return;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size <= 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return;
    }
    char* bytes = (char*)malloc(size_t(size));
    if (!bytes) {
        fclose(f);
        return;
    }
    size = long(fread(bytes, 1, size_t(size), f));
    fclose(f);
    LineDecoder decoder;
    if (StartDecoder(decoder, bytes, size)) {
        ScanText(table, decoder);
        free(decoder.text);
    }
    free(bytes);
}

bool WriteMarkedDays(MarkedDayTable& table, const WCHAR* installation, const SYSTEMTIME& today,
                     RepaintRequest repaint) {
    PurgeMarkedDays(table, today);
    WCHAR path[MAX_PATH];
    bool written =
        BuildDaysFilePath(installation, path) && MayReplace(path) && ReplaceFile(table, path);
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
    if (index < 0 || index >= table.count) return;
    lstrcpynW(table.days[index].text, text ? text : TEXT(""), MarkTextCapacity);
}

void ClearMarkDate(MarkedDayTable& table, int index) {
    if (index < 0 || index >= table.count) return;
    table.days[index].year = 0;
    table.days[index].month = 0;
    table.days[index].day = 0;
}

const MarkedDay& Record(const MarkedDayTable& table, int index) {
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
