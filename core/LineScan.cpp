// LineScan - one line of Days.txt read as the platform's wide formatted scan reads it.
#include "LineScan.h"

namespace {

bool IsScanSpace(WCHAR c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One %d at line[*pos]: true when a number was read into *value.
bool ScanInt(const WCHAR* line, int length, int* pos, int* value) {
    int p = *pos;
    while (p < length && IsScanSpace(line[p])) ++p;
    bool negative = false;
    if (p < length && (line[p] == '+' || line[p] == '-')) {
        negative = line[p] == '-';
        ++p;
    }
    if (p >= length || line[p] < '0' || line[p] > '9') return false;
    // Values past the 32-bit range are held at its ends.
    long long v = 0;
    while (p < length && line[p] >= '0' && line[p] <= '9') {
        if (v <= 2147483648LL) v = v * 10 + (line[p] - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483647LL - 1) v = -2147483647LL - 1;
    *value = int(v);
    *pos = p;
    return true;
}

}  // namespace

int ScanMarkLine(const WCHAR* line, int length, int* day, int* month, int* year, WCHAR* text,
                 int textCapacity) {
    int pos = 0;
    if (!ScanInt(line, length, &pos, day)) return 0;
    if (pos >= length || line[pos] != '.') return 1;
    ++pos;
    if (!ScanInt(line, length, &pos, month)) return 1;
    if (pos >= length || line[pos] != '.') return 2;
    ++pos;
    if (!ScanInt(line, length, &pos, year)) return 2;
    while (pos < length && IsScanSpace(line[pos])) ++pos;
    if (pos >= length) return 3;
    int n = 0;
    while (pos < length && n < textCapacity - 1) text[n++] = line[pos++];
    text[n] = 0;
    return 4;
}
