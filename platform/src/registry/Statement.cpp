// Statement - the registry's SQL statements, prepared once per connection. See Statement.h.
#include "registry/Statement.h"

#include <map>
#include <mutex>

#include "registry/ReadBatch.h"

namespace ce::registry {

struct Statement::Kept {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};

namespace {

struct StatementCache {
    std::mutex mutex;
    std::map<sqlite3*, std::map<std::string, Statement::Kept>> byConnection;
};

// Never destroyed: the connection is closed at exit, after other statics have gone.
StatementCache& Cache() {
    static StatementCache* cache = new StatementCache;
    return *cache;
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    StatementCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    Kept& entry = cache.byConnection[db][sql];
    if (!entry.inUse) {
        if (!entry.stmt) {
            prepared_ =
                sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &entry.stmt, nullptr);
            if (prepared_ != SQLITE_OK) entry.stmt = nullptr;
        }
        if (entry.stmt) {
            entry.inUse = true;
            stmt_ = entry.stmt;
            kept_ = &entry;
        }
        return;
    }
    prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (prepared_ != SQLITE_OK) stmt_ = nullptr;
}

Statement::~Statement() {
    if (!kept_) {
        sqlite3_finalize(stmt_);
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    std::lock_guard<std::mutex> guard(Cache().mutex);
    kept_->inUse = false;
}

Statement& Statement::Bind(int i, int64_t v) {
    if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    return *this;
}

Statement& Statement::Bind(int i, const std::string& text) {
    if (stmt_) sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int i, const std::string& bytes) {
    if (stmt_)
        sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT);
    return *this;
}

int Statement::Step() {
    if (!stmt_) return prepared_ ? prepared_ : SQLITE_ERROR;
    const bool readOnly = sqlite3_stmt_readonly(stmt_) != 0;
    BeforeStep(db_, readOnly);
    if (!SaveLetsRun(db_, readOnly)) return SQLITE_ABORT;
    return sqlite3_step(stmt_);
}

std::string Statement::Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           size_t(sqlite3_column_bytes(stmt_, col)))
             : std::string();
}

std::string Statement::Blob(int col) {
    const void* b = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return b ? std::string(static_cast<const char*>(b), size_t(n)) : std::string();
}

Status FromSqlite(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return Status::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Status::Busy;
        case SQLITE_READONLY: return Status::ReadOnly;
        default: return Status::Failed;
    }
}

Status Run(Statement& s) {
    int rc = s.Step();
    Status st = rc == SQLITE_DONE ? Status::Ok : FromSqlite(rc == SQLITE_ROW ? SQLITE_ERROR : rc);
    if (st != Status::Ok) WriteFailed(s.Connection());
    return st;
}

Status First(Statement& s) {
    int rc = s.Step();
    if (rc == SQLITE_ROW) return Status::Ok;
    if (rc == SQLITE_DONE) return Status::NotFound;
    return FromSqlite(rc);
}

int Exec(sqlite3* db, const char* sql) {
    BeforeControl(db);
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void ForgetStatements(sqlite3* db) {
    StatementCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    auto it = cache.byConnection.find(db);
    if (it == cache.byConnection.end()) return;
    for (auto& [sql, entry] : it->second) sqlite3_finalize(entry.stmt);
    cache.byConnection.erase(it);
}

}  // namespace ce::registry
