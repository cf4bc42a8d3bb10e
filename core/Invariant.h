// Invariant - KB_INVARIANT(condition): a check of what only a programming error can break.
//
// Use it for a rule that the calling code keeps by construction (an index inside its table,
// a state that one function sets before another reads it), never for anything that input,
// a file, the registry or another process can make false: those are handled as failures.
// A broken invariant writes the file, line and condition to standard error and ends the
// program at once, so that the fault shows where it happened instead of as damage later.
//
// Header only, plain C run-time: the core, the item and the options program take it in the
// Linux build and in the device build alike.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#define KB_INVARIANT(condition) \
    ((condition) ? (void)0 : KbInvariantBroken(__FILE__, __LINE__, #condition))

[[noreturn]] inline void KbInvariantBroken(const char* file, int line, const char* condition) {
    fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    fflush(stderr);
    abort();
}
