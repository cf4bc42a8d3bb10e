// ReadBatch - the one read transaction of a program's turn, and what its reads found.
//
// This file alone decides when a batch begins and ends; the registry calls only say what
// happens (a read call, the last key closed, a statement about to step, transaction
// control) and the message queue says when a turn ends. Rules:
//   - The first read call of a turn (JoinReadBatch) begins the batch, unless the
//     connection is inside a transaction of its own (a save, a .reg import): its reads are
//     part of that.
//   - The batch ends when the program waits for messages (the message queue's turn end),
//     when it closes its last key, before a statement that writes (a write is never part of
//     a read batch: it commits on its own at once), before transaction control and
//     checkpoints (Exec) and before its connection closes.
//   - The reads of a batch share one read transaction: a reload of a dozen values takes the
//     database's locks once, and other processes' writes are seen from the next turn on.
//
// What the reads found is kept across turns and answers inside a batch while nothing can
// have changed: no other connection has committed since (PRAGMA data_version is the same)
// and this one has written nothing (its total of changed rows is the same). Between batches
// a watch on the database's folder and file (inotify) says whether any of its files was
// written: a commit writes the write-ahead log, a checkpoint the database, before either
// returns. While nothing was written and the connection has made no change, a batch begins
// without a transaction or a query, so the item's reload of its settings every ten seconds
// reads no file; its first read that the cache cannot answer begins the transaction and
// checks the version then (so such a turn may see, from that read on, a commit that came
// after the turn began). The same watch tells the store when the file at the database's
// path may have been replaced (FileCheckDue), so that check costs the idle turn nothing
// either.
//
// What the cache across turns pays, side by side in a window (ten runs of 20 s a step):
// with the seconds hidden (as installed), a build without it (each turn's first read
// beginning a transaction and querying) cost 1.24 (1.07 to 1.45) of the build with it, and
// one that keeps what the reads found for one batch only 1.30 (1.07 to 1.62); with the
// first two builds' places swapped, the build with the cache cost 0.90 of the one without.
// 28 of those 30 runs cost more without the cache, by 0.26 to 0.69 ms of CPU in 20 s on
// average (20 s that hold two reloads of the settings). The same build against itself gave
// 0.99 (0.77 to 1.29). With the seconds shown the difference is inside the scatter (1.08
// and 1.05; swapped, 1.04 the other way). In a loop a reload takes 5 us with the cache and
// 26 us without (BM_ReadSettings). bench/RESULTS.md, sixth round.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "registry/RegistryStore.h"

namespace ce::registry {

// A read call is about to run on db: the batch begins unless it is open.
void JoinReadBatch(sqlite3* db);
// The turn is over (the message queue waits): the batch ends.
void EndReadBatch();
// Whether db's batch is open.
bool InReadBatch(sqlite3* db);
// The program closed its last key.
void LastKeyClosed();
// A statement of db is about to step.
void BeforeStep(sqlite3* db, bool readOnly);
// Transaction control, a checkpoint or the close of db is about to run.
void BeforeControl(sqlite3* db);
// Forgets what was read through db and its watch; before it closes.
void ForgetReads(sqlite3* db);

// The read cache, inside db's batch only: true when it knows the answer.
bool CachedChild(sqlite3* db, int64_t parent, const std::string& folded, Status& st, int64_t& id);
void KeepChild(sqlite3* db, int64_t parent, const std::string& folded, Status st, int64_t id);
bool CachedValue(sqlite3* db, int64_t key, const std::string& folded, size_t maxBytes, Status& st,
                 Value& out);
void KeepValue(sqlite3* db, int64_t key, const std::string& folded, size_t maxBytes, Status st,
               const Value& value);

// True when the file at db's path may have been replaced since the last call: the watch
// saw something in the folder, or there is no watch (always for a write, which looks at
// the file every time). Events it reads count for the read cache too.
bool FileCheckDue(sqlite3* db, bool forWrite);

}  // namespace ce::registry
