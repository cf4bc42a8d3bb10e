// RegistryStore - the device registry kept in one SQLite database, <root>/registry.db.
//
// Keys form a tree (table `keys`: id, parent, name as first spelt, folded name); values
// belong to a key (table `vals`: key, name, folded name, type, exact bytes). Names compare
// without regard to case, as on the platform, and keep their first spelling for export.
// The four predefined roots are keys with parent 0 named HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS.
//
// Several processes share the file: WAL journal, every change one statement or one
// transaction, every read one statement (or one read transaction), so no reader sees half a
// value. Reads never take the write lock: they go on while another process writes. A write
// waits at most BusyWaitMs for the write lock and then fails. SQL statements are kept per
// connection (Statement.h); the reads of a turn share one transaction and what they found
// (ReadBatch.h). A connection is never used across fork(): a process that finds one opened
// by its parent opens its own.
//
// Opening checks the file: it must be a regular file (or absent: then it is made) and an
// intact database; a file the process may not write is opened read-only, so reads work
// and every write fails with Status::ReadOnly. When a process closes its connection (at
// exit, on a change of device, or through Checkpoint) the journal is folded back into the
// database, so that registry.db alone holds the whole registry.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cehost.h"

struct sqlite3;

namespace ce::registry {

// How long a write waits for another process's write to end.
constexpr int BusyWaitMs = 10000;
// The process's id, kept (and made again in a child after fork()): a connection, a watch
// or a statement is used only by the process that made it.
pid_t ProcessId();

// Keys nest at most this deep below their root (a root's child is at depth 1).
constexpr size_t MaxKeyDepth = 512;

enum class Status {
    Ok,
    NotFound,  // no such key or value (or index past the end)
    Busy,      // another process holds the lock longer than the wait allows
    ReadOnly,  // the database may only be read
    Failed,    // damaged, unreadable or otherwise failing
};

struct Value {
    std::u16string name;
    uint32_t type = 0;
    size_t size = 0;    // the stored size, whether or not the bytes were fetched
    std::string bytes;  // the bytes, when they were asked for and fit
};

struct Key {
    int64_t id = 0;
    std::u16string name;
};

// What a connection is asked for: a write looks whether the file at the path is still the
// one open every time, a read once a turn (when the folder's watch saw something).
enum class Use { Read, Write };

// The connection for the current device (opened, or reopened when the root changed, the
// process forked, or another file was put at the database's path); null when the database
// cannot be opened, with the reason in error. A connection whose file was replaced is closed
// without folding its journal back and is never written again.
sqlite3* Connection(std::string* error = nullptr, Use use = Use::Read);
// How many times this process found the database's file replaced under an open
// connection: a key handle made before the last time names a key of a file that is gone.
uint64_t Replacements();
// The database file of the current device.
std::string DatabasePath();
// CheckOpen and Checkpoint are declared in cehost.h.
// Checkpoints and closes this process's connection; the next call opens it again.
void CloseConnection();

// Id of a predefined root (0 = HKEY_CLASSES_ROOT .. 3 = HKEY_USERS); 0 on failure.
int64_t RootId(sqlite3* db, int root);
// The names of the predefined roots, as export writes them.
const char* RootName(int root);
int RootCount();

// Child of parent named name (any case).
Status FindChild(sqlite3* db, int64_t parent, const std::u16string& name, int64_t& id);
// The child, made when missing; created tells which.
Status CreateChild(sqlite3* db, int64_t parent, const std::u16string& name, int64_t& id,
                   bool* created);
Status KeyExists(sqlite3* db, int64_t id);
// Depth of a key below its root (a root is 0).
Status KeyDepth(sqlite3* db, int64_t id, size_t& depth);
// Children in name order (without regard to case).
Status Children(sqlite3* db, int64_t parent, std::vector<Key>& out);
// The index-th child in that order; NotFound past the end.
Status ChildAt(sqlite3* db, int64_t parent, uint32_t index, Key& out);
// Deletes the key, every key below it and all their values.
Status DeleteKeyTree(sqlite3* db, int64_t id);

// The value's name, type and size; its bytes only when they are at most maxBytes long
// (out.bytes stays empty otherwise), so that a large value is never fetched for nothing.
Status GetValue(sqlite3* db, int64_t key, const std::u16string& name, Value& out, size_t maxBytes);
// The index-th value in the order they were made, as GetValue.
Status ValueAt(sqlite3* db, int64_t key, uint32_t index, Value& out, size_t maxBytes);
Status SetValue(sqlite3* db, int64_t key, const std::u16string& name, uint32_t type,
                const std::string& bytes);
// NotFound when there was no such value.
Status DeleteValue(sqlite3* db, int64_t key, const std::u16string& name);
// Every value of the key with its bytes, in the order they were made.
Status Values(sqlite3* db, int64_t key, std::vector<Value>& out);

// The reads of one turn share one read transaction: ReadBatch.h.

// A save: every write of this process from BeginSave to EndSave is one transaction, stored
// all or nothing. BeginSave waits for the write lock as a write does (Busy after the wait,
// ReadOnly, Failed when the registry cannot be opened or a save is open already). A write that
// fails inside spoils the save. EndSave(true) commits unless a write failed or the file at the path
// is no longer the one open, and then rolls back (Failed); EndSave(false) rolls back. Reads inside
// see the save's own writes.
Status BeginSave();
Status EndSave(bool commit);
bool SaveOpen();

// BEGIN IMMEDIATE .. COMMIT; rolled back unless Commit() succeeded. Inside a save it is part
// of the save: Commit() commits nothing, and a transaction not committed spoils the save.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Begun() const { return status_ == Status::Ok; }
    // Why the transaction could not begin.
    Status BeginStatus() const { return status_; }
    bool Commit();

private:
    sqlite3* db_;
    bool joined_;
    Status status_ = Status::Failed;
    bool done_ = false;
};

// A read transaction: every read inside sees one state of the database, whatever other
// processes write meanwhile. It takes no write lock.
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3* db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    sqlite3* db_;
    bool begun_ = false;
};

// UTF-16 <-> UTF-8 for names and texts (unpaired surrogates become U+FFFD; invalid UTF-8
// makes FromUtf8 return false).
std::string ToUtf8(const std::u16string& text);
bool FromUtf8(const std::string& text, std::u16string& out);
// The case-folded form that names are compared by.
std::u16string FoldName(const std::u16string& name);

}  // namespace ce::registry
