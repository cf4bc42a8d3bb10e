// windef.h - the platform's basic types, with the platform's sizes.
//
// Device code (core/, item/, options/) is written against these names only, so that the
// same sources build with the device SDK. WCHAR is UTF-16 (char16_t here), DWORD, LONG and
// UINT are 32-bit whatever the Linux ABI says, COLORREF is 0x00BBGGRR, handles are opaque
// pointers. Wide literals are written TEXT("...").
#pragma once

#include <cstddef>
#include <cstdint>

// The platform these headers describe: Windows CE (5.02, the Windows Mobile 6 core).
#define _WIN32_WCE 0x0502
#define UNDER_CE _WIN32_WCE

#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINAPIV
#define FAR
#define NEAR
#define CONST const

// char16_t is a type of its own in C++, so u"..." literals fit it, while L"..." literals, four
// bytes a character on Linux, do not compile.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef char CHAR;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef uint32_t UINT;
typedef int BOOL;
// One byte, unlike the int-sized BOOL, so the two cannot stand in for each other in a structure or
// behind a pointer.
typedef BYTE BOOLEAN;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
// Message parameters and results are as wide as a pointer, so a message can carry an address;
// passing one through DWORD or LONG would cut it on a 64-bit host.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPTSTR;
typedef const WCHAR* LPCTSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef COLORREF* LPCOLORREF;
typedef LONG HRESULT;
typedef DWORD LCID;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL nullptr
#endif
#define MAX_PATH 260

#define CE_CONCAT2_(a, b) a##b
// The second macro is needed so that an argument which is itself a macro is expanded before the u
// prefix is pasted on to it.
#define TEXT(s) CE_CONCAT2_(u, s)
#define _T(s) TEXT(s)

// Each handle points to its own structure type, so passing an HPEN for an HBRUSH does not compile.
// HANDLE and HGDIOBJ are void*, which takes them all but needs a cast on the way back.
#define CE_DECLARE_HANDLE(name) \
    struct name##__ {           \
        int unused;             \
    };                          \
    typedef struct name##__* name

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
CE_DECLARE_HANDLE(HWND);
CE_DECLARE_HANDLE(HINSTANCE);
CE_DECLARE_HANDLE(HKEY);
CE_DECLARE_HANDLE(HDC);
CE_DECLARE_HANDLE(HBITMAP);
CE_DECLARE_HANDLE(HBRUSH);
CE_DECLARE_HANDLE(HPEN);
CE_DECLARE_HANDLE(HFONT);
CE_DECLARE_HANDLE(HRGN);
CE_DECLARE_HANDLE(HICON);
CE_DECLARE_HANDLE(HMENU);
CE_DECLARE_HANDLE(HRSRC);
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HGDIOBJ;
typedef HICON HCURSOR;
typedef HKEY* PHKEY;

typedef INT_PTR(WINAPI* FARPROC)();

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, CLSID;
typedef const GUID& REFCLSID;

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// The result is unsigned: a coordinate of -1 comes out as 65535 until it is cast to SHORT.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define MAKELONG(a, b)                                                                         \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) \
                                                      << 16))
// The step through DWORD keeps a set top bit from spreading: MAKELPARAM(0, 0x8000) is 0x80000000
// even where LPARAM has 64 bits.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))

// Each part is cut to a byte, not clamped, so 256 becomes 0. RGB(1, 2, 3) is 0x00030201.
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// True for a pointer made by MAKEINTRESOURCE, which holds a 16-bit number and must not be read
// through.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

static_assert(sizeof(WCHAR) == 2, "WCHAR is UTF-16");
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4, "32-bit integer types");
