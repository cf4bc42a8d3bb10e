// Statement - the registry's SQL statements, prepared once per connection and used again.
//
// The Today item reads its settings every few seconds, and preparing the same few
// statements each time cost more than running them, so a statement's text is prepared once
// per connection and kept (SQLITE_PREPARE_PERSISTENT) until the connection closes
// (ForgetStatements). Rules:
//   - SQL text is constant; every name and value goes in as a bound parameter.
//   - A kept statement is reset and its bindings cleared when its Statement goes.
//   - A statement still in use when the same text is asked for again (a query nested in
//     another) gets a fresh one of its own, finalized after use.
//   - Before a statement steps, the read batch (ReadBatch.h) hears of it (a write ends the
//     batch; a read may begin its transaction), and the store's save may refuse it.
//   - Transaction control, schema changes and checkpoints go through Exec, never inside a
//     read batch.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "registry/RegistryStore.h"

namespace ce::registry {

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, int64_t v);
    Statement& Bind(int i, const std::string& text);
    // A zero-length blob is still a blob, not NULL.
    Statement& BindBlob(int i, const std::string& bytes);
    int Step();
    int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col);
    std::string Blob(int col);
    bool IsNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    sqlite3* Connection() const { return db_; }

    struct Kept;  // a prepared statement kept for its text, and whether one is using it

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int prepared_ = SQLITE_OK;
    Kept* kept_ = nullptr;  // the cache's entry, or null for a statement of its own
};

Status FromSqlite(int rc);
// The result of a statement that returns no rows.
Status Run(Statement& s);
// The first row, NotFound when there is none.
Status First(Statement& s);
// Transaction control, schema and checkpoints: the read batch ends first.
int Exec(sqlite3* db, const char* sql);
// Finalizes the kept statements of a connection; called before it is closed (a later
// connection may get the same address).
void ForgetStatements(sqlite3* db);

// Asked by Step before a statement runs and answered by the store's save
// (RegistryStore.cpp): false when the statement must not run.
bool SaveLetsRun(sqlite3* db, bool readOnly);
// Told by Run of a write that failed: a save open on db then fails as a whole.
void WriteFailed(sqlite3* db);

}  // namespace ce::registry
