// RegistryStore - the device registry in one SQLite database: keys, values, transactions.
#include "registry/RegistryStore.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <mutex>
#include <vector>

#include "kernel/Device.h"
#include "kernel/Utf8.h"
#include "winbase.h"

namespace ce::registry {

void BeginSnapshot(sqlite3* db);

namespace {

const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                  "HKEY_USERS"};

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    "  folded TEXT NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded));";

// How long the checkpoint at close waits for other processes before it gives up (the
// next close does it then).
constexpr int kCloseWaitMs = 500;

// The connection whose read batch is open, or null.
std::atomic<sqlite3*> g_batch{nullptr};
// True while the open batch has no read transaction yet: the read cache was known to be
// current when it began (BeginReadBatch), and the first query begins the transaction.
bool g_batchWithoutSnapshot = false;

// The connection whose save (BeginSave) is open, or null, and whether one of its writes
// failed: a save that lost a write is never committed.
std::atomic<sqlite3*> g_save{nullptr};
bool g_saveSpoiled = false;

// The process id, kept: every registry call checks that the connection is its process's own.
std::atomic<pid_t> g_pid{0};

pid_t ProcessId() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { g_pid = getpid(); });
        g_pid = getpid();
        return true;
    }();
    (void)registered;
    return g_pid;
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

// Prepared statements are kept per connection and used again: the Today item reads its
// settings every few seconds, and preparing the same few statements each time cost more than
// running them. A statement that is still in use when the same text is asked for again (a
// query nested in another) gets a fresh one of its own, finalized after use.
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
};

struct StatementCache {
    std::mutex mutex;
    std::map<sqlite3*, std::map<std::string, CachedStatement>> byConnection;
    // The ids of the four roots, looked up once per connection (RootId).
    std::map<sqlite3*, std::vector<int64_t>> rootIds;
};

StatementCache& Cache() {
    static StatementCache cache;
    return cache;
}

// What the reads of a connection found, used again while nothing can have changed: no other
// connection has committed since (PRAGMA data_version is the same) and this one has written
// nothing (its total of changed rows is the same). It is checked when a read batch begins and
// used only inside one, so a reload of the same dozen settings runs no query but that check.
//
// Between batches a watch on the database's folder and file (inotify) says whether any of its
// files was written since the last check: a commit writes the write-ahead log, a checkpoint
// the database, before either returns. While nothing was written and the connection has made
// no change, a batch begins without a transaction or a query; its first read that the cache
// cannot answer begins the transaction and checks the version then (so such a turn may see,
// from that read on, a commit that came after the turn began).
struct ReadCache {
    std::mutex mutex;
    sqlite3* db = nullptr;
    int64_t dataVersion = -1, changes = -1;
    bool checked = false;         // checked for the read batch that is open now
    int watch = -1;               // the inotify descriptor, or -1
    sqlite3* watched = nullptr;   // the connection whose files it watches
    pid_t watcher = 0;            // the process that made it (a child does not share it)
    bool unwrittenSince = false;  // the watch had nothing to say when dataVersion was read
    bool fileCheckDue = true;     // the watch saw something since the file's identity was checked
    std::map<std::pair<int64_t, std::string>, std::pair<Status, int64_t>> children;
    std::map<std::tuple<int64_t, std::string, size_t>, std::pair<Status, Value>> values;
};

// Bounds on what the cache keeps: a program reads a few keys again and again, not thousands.
constexpr size_t kCachedReads = 512;
constexpr size_t kCachedValueBytes = 4096;

ReadCache& Reads() {
    static ReadCache reads;
    return reads;
}

// True when the cache may answer for db: inside its read batch, checked at the batch's start.
bool UsableReads(const ReadCache& reads, sqlite3* db) {
    return reads.checked && reads.db == db && g_batch == db;
}

void ForgetReads(ReadCache& reads) {
    reads.children.clear();
    reads.values.clear();
    reads.db = nullptr;
    reads.checked = false;
}

// Finalizes the kept statements of a connection and forgets what was looked up through
// it; called before it is closed (a later connection may get the same address).
void ForgetStatements(sqlite3* db) {
    {
        std::lock_guard<std::mutex> guard(Reads().mutex);
        if (Reads().db == db) ForgetReads(Reads());
    }
    StatementCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.rootIds.erase(db);
    auto it = cache.byConnection.find(db);
    if (it == cache.byConnection.end()) return;
    for (auto& [sql, entry] : it->second) sqlite3_finalize(entry.stmt);
    cache.byConnection.erase(it);
}

void CloseWatch(ReadCache& reads) {
    if (reads.watch >= 0 && reads.watcher == ProcessId()) close(reads.watch);
    reads.watch = -1;
    reads.watched = nullptr;
    reads.unwrittenSince = false;
    reads.fileCheckDue = true;
}

// Reads every event the watch has; true when there was none. Without a watch of this
// process on db's files (made here when missing), false.
bool WatchQuiet(ReadCache& reads, sqlite3* db) {
    if (reads.watched != db || reads.watcher != ProcessId()) {
        CloseWatch(reads);
        const char* file = sqlite3_db_filename(db, "main");
        if (!file || !*file) return false;
        const std::string path = file;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        const uint32_t changes = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return false;
        if (inotify_add_watch(fd, folder.c_str(), changes) < 0 ||
            inotify_add_watch(fd, path.c_str(), changes) < 0) {
            close(fd);
            return false;
        }
        reads.watch = fd;
        reads.watched = db;
        reads.watcher = ProcessId();
        reads.fileCheckDue = true;
        return false;  // nothing is known of the time before the watch
    }
    bool quiet = true;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = read(reads.watch, events, sizeof events);
        if (n > 0) {
            // Whatever happened in the folder, the file at the path may be another now.
            quiet = false;
            reads.fileCheckDue = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return quiet;
        // Anything else: the watch can say nothing more.
        CloseWatch(reads);
        return false;
    }
}

// Closes a connection with its kept statements.
void CloseConnection(sqlite3* db) {
    ForgetStatements(db);
    {
        std::lock_guard<std::mutex> guard(Reads().mutex);
        if (Reads().watched == db) CloseWatch(Reads());
    }
    sqlite3_close_v2(db);
}

// Closes a connection, folding its journal back first unless replaced: a connection whose
// file is no longer at the path shares the journal's name with the file that is there now,
// and a checkpoint (ours, or SQLite's own at close) would copy that file's changes into the
// one that was replaced and then truncate or delete the journal that holds them.
void CloseDatabase(sqlite3* db, bool readOnly, bool replaced = false) {
    if (!db) return;
    if (g_batch == db) EndReadBatch();
    if (g_save == db) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        g_save = nullptr;
    }
    if (replaced) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    } else if (!readOnly) {
        sqlite3_busy_timeout(db, kCloseWaitMs);
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    CloseConnection(db);
}

struct Open {
    std::string path;
    pid_t pid = 0;
    sqlite3* db = nullptr;
    bool readOnly = false;
    dev_t dev = 0;  // the file opened
    ino_t ino = 0;
    // How many times this process found the file at the path replaced under it: a key handle
    // made before then names a key of the file that went.
    uint64_t replacements = 0;
    std::string error;  // why the last open failed
    ~Open() {
        // At exit: only the process that opened the connection may close it.
        if (db && pid == ProcessId()) CloseDatabase(db, readOnly);
        db = nullptr;
    }
};

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

Open& Current() {
    // Made first, so that they outlive the connection, which is closed at exit.
    Lock();
    Cache();
    Reads();
    static Open open;
    return open;
}

// A prepared statement, kept for the next use of the same text (or finalized) when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        StatementCache& cache = Cache();
        std::lock_guard<std::mutex> guard(cache.mutex);
        CachedStatement& entry = cache.byConnection[db][sql];
        if (!entry.inUse) {
            if (!entry.stmt) {
                prepared_ = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &entry.stmt,
                                               nullptr);
                if (prepared_ != SQLITE_OK) entry.stmt = nullptr;
            }
            if (entry.stmt) {
                entry.inUse = true;
                stmt_ = entry.stmt;
                kept_ = &entry;
                return;
            }
            return;
        }
        prepared_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (prepared_ != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() {
        if (!kept_) {
            sqlite3_finalize(stmt_);
            return;
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        std::lock_guard<std::mutex> guard(Cache().mutex);
        kept_->inUse = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Bind(int i, int64_t v) {
        if (stmt_) sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& text) {
        if (stmt_) sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const std::string& bytes) {
        // A zero-length blob must still be a blob, not NULL.
        if (stmt_)
            sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                SQLITE_TRANSIENT);
        return *this;
    }
    int Step() {
        if (!stmt_) return prepared_ ? prepared_ : SQLITE_ERROR;
        // A write is never part of a read batch: it commits on its own at once. A read in a
        // batch that has no transaction yet begins it.
        if (g_batch == db_) {
            if (!sqlite3_stmt_readonly(stmt_))
                EndReadBatch();
            else if (g_batchWithoutSnapshot)
                BeginSnapshot(db_);
        }
        // Inside a save, a write whose transaction SQLite has rolled back already (as it may
        // on a full disk) would commit on its own: it is not run, and the save fails.
        if (g_save == db_ && sqlite3_get_autocommit(db_) && !sqlite3_stmt_readonly(stmt_)) {
            g_saveSpoiled = true;
            return SQLITE_ABORT;
        }
        return sqlite3_step(stmt_);
    }
    int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               size_t(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::string Blob(int col) {
        const void* b = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return b ? std::string(static_cast<const char*>(b), size_t(n)) : std::string();
    }
    bool IsNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    sqlite3* Connection() const { return db_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int prepared_ = SQLITE_OK;
    CachedStatement* kept_ = nullptr;  // the cache's entry, or null for a statement of its own
};

// The result of a statement that returns no rows.
Status Run(Statement& s) {
    int rc = s.Step();
    Status st = rc == SQLITE_DONE ? Status::Ok : FromSqlite(rc == SQLITE_ROW ? SQLITE_ERROR : rc);
    if (st != Status::Ok && g_save == s.Connection()) g_saveSpoiled = true;
    return st;
}

// The first row, NotFound when there is none.
Status First(Statement& s) {
    int rc = s.Step();
    if (rc == SQLITE_ROW) return Status::Ok;
    if (rc == SQLITE_DONE) return Status::NotFound;
    return FromSqlite(rc);
}

// Transaction control, schema and checkpoints: none of them runs inside a read batch.
int Exec(sqlite3* db, const char* sql) {
    if (g_batch == db) EndReadBatch();
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// SQLite's words for a failure, after the system's cause where the system refused
// something ("No space left on device (disk I/O error)", "Too many open files (unable to
// open database file)"), so that a full disk or a lack of descriptors is not taken for a
// damaged file.
std::string Describe(sqlite3* db, int rc) {
    const char* what = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    std::string text = what ? what : "error " + std::to_string(rc);
    const int primary = rc & 0xFF;
    const bool fromSystem = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
                            primary == SQLITE_FULL || primary == SQLITE_PERM ||
                            primary == SQLITE_READONLY || primary == SQLITE_NOMEM;
    const int cause = db && fromSystem ? sqlite3_system_errno(db) : 0;
    return cause > 0 ? std::string(std::strerror(cause)) + " (" + text + ")" : text;
}

// True when a failure says the file itself is damaged or of another kind, not that the
// system refused to read or write it.
bool Damaged(int rc) {
    return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

// True when the tables and the four roots are there (read only).
bool HasSchema(sqlite3* db, int& rc) {
    Statement tables(db,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                     "name IN ('keys', 'vals');");
    rc = tables.Step();
    if (rc != SQLITE_ROW) return false;
    rc = SQLITE_OK;
    if (tables.Int(0) != 2) return false;
    Statement roots(db, "SELECT count(*) FROM keys WHERE parent = 0;");
    rc = roots.Step();
    if (rc != SQLITE_ROW) return false;
    rc = SQLITE_OK;
    return roots.Int(0) >= int64_t(sizeof kRootNames / sizeof kRootNames[0]);
}

// Makes the tables and the roots (the one write an open may need, on a new database).
int MakeSchema(sqlite3* db) {
    int rc = Exec(db, "BEGIN IMMEDIATE;");
    if (rc != SQLITE_OK) return rc;
    rc = Exec(db, kSchema);
    for (const char* root : kRootNames) {
        if (rc != SQLITE_OK) break;
        Statement s(db, "INSERT OR IGNORE INTO keys(parent, name, folded) VALUES(0, ?1, ?2);");
        std::u16string name;
        FromUtf8(root, name);
        s.Bind(1, std::string(root)).Bind(2, ToUtf8(FoldName(name)));
        int step = s.Step();
        if (step != SQLITE_DONE) rc = step;
    }
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT;");
    if (rc != SQLITE_OK) Exec(db, "ROLLBACK;");
    return rc;
}

// A read-only registry in a folder where nothing can be written, with no journal left to
// fold in: SQLite cannot make the shared index that a WAL database is read through, so the
// file is opened as one that nothing changes.
bool FrozenInPlace(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (access(folder.c_str(), W_OK) == 0) return false;
    struct stat wal;
    return stat((path + "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
}

std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '?' || c == '#' || c == '%' || c < 0x21 || c >= 0x7F) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        } else {
            uri += char(c);
        }
    }
    return uri + "?immutable=1";
}

sqlite3* OpenDatabase(const std::string& path, bool& readOnly, std::string& error) {
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        error = "the device registry " + path + " cannot be reached: " + std::strerror(errno);
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error = "the device registry " + path + " is not a regular file";
        return nullptr;
    }
    if (exists && access(path.c_str(), R_OK) != 0) {
        error = "the device registry " + path + " cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    readOnly = exists && access(path.c_str(), W_OK) != 0;
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_FULLMUTEX |
                (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    std::string name = path;
    if (readOnly && FrozenInPlace(path)) {
        name = ImmutableUri(path);
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = "the device registry " + path + " cannot be opened: " + Describe(db, rc);
        CloseConnection(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, BusyWaitMs);
    // A damaged or foreign file is refused here, before anything relies on what it holds.
    {
        Statement check(db, "PRAGMA quick_check(1);");
        rc = check.Step();
        if (rc == SQLITE_ROW && check.Text(0) != "ok") {
            error = "the device registry " + path + " is damaged or not a database (" +
                    check.Text(0) + ")";
        } else if (rc != SQLITE_ROW && Damaged(rc)) {
            error = "the device registry " + path + " is damaged or not a database (" +
                    Describe(db, rc) + ")";
        } else if (rc != SQLITE_ROW) {
            error = "the device registry " + path + " cannot be opened: " + Describe(db, rc);
        }
        if (!error.empty()) {
            CloseConnection(db);
            return nullptr;
        }
    }
    if (!readOnly) {
        // WAL lets readers go on while another process writes; NORMAL sync is durable
        // enough for settings and keeps writes quick. Switching to WAL needs a write, so
        // it is asked only when the file is not in WAL already.
        std::string journal;
        {
            Statement mode(db, "PRAGMA journal_mode;");
            if (mode.Step() == SQLITE_ROW) journal = mode.Text(0);
        }  // finished before the switch: it cannot happen inside a read
        if (journal != "wal") Exec(db, "PRAGMA journal_mode=WAL;");
        Exec(db, "PRAGMA synchronous=NORMAL;");
    }
    if (!HasSchema(db, rc)) {
        if (rc == SQLITE_OK && !readOnly)
            rc = MakeSchema(db);
        else if (rc == SQLITE_OK)
            rc = SQLITE_READONLY;
        if (rc != SQLITE_OK) {
            error = "the device registry " + path + " cannot be set up: " + Describe(db, rc);
            CloseConnection(db);
            return nullptr;
        }
    }
    return db;
}

}  // namespace

std::string DatabasePath() {
    return ce::Device().root + "/registry.db";
}

namespace {

// True when the file at the path is not the one open (another put in its place, or none
// there). Looked at only when the folder's watch saw something since the last look, or
// when there is no watch; a write looks every time.
bool ReplacedUnderUs(Open& open, bool forWrite) {
    ReadCache& reads = Reads();
    {
        std::lock_guard<std::mutex> guard(reads.mutex);
        if (!forWrite && reads.watched == open.db && reads.watcher == ProcessId()) {
            // Events read here are events the read cache must hear of too.
            if (!WatchQuiet(reads, open.db)) reads.unwrittenSince = false;
            if (!reads.fileCheckDue) return false;
        }
        reads.fileCheckDue = false;
    }
    struct stat now;
    if (stat(open.path.c_str(), &now) != 0) return errno == ENOENT || errno == ENOTDIR;
    return now.st_dev != open.dev || now.st_ino != open.ino;
}

}  // namespace

sqlite3* Connection(std::string* error, Use use) {
    std::lock_guard<std::mutex> guard(Lock());
    Open& open = Current();
    std::string path = DatabasePath();
    pid_t pid = ProcessId();
    if (open.db && open.pid != pid) {
        // Opened by the parent before fork(): not ours to use or close.
        open.db = nullptr;
    }
    if (open.db && open.path != path) {
        CloseDatabase(open.db, open.readOnly);
        open.db = nullptr;
    }
    // Once a turn, and before every write outside a save (a save looks before its commit):
    // a file put in place of the one open (a backup restored with mv) is the registry now,
    // and the one open is never written again.
    if (open.db && g_save != open.db && (use == Use::Write || g_batch != open.db) &&
        ReplacedUnderUs(open, use == Use::Write)) {
        CloseDatabase(open.db, open.readOnly, true);
        open.db = nullptr;
        ++open.replacements;
    }
    if (!open.db) {
        open.error.clear();
        open.db = OpenDatabase(path, open.readOnly, open.error);
        open.path = path;
        open.pid = pid;
        struct stat st;
        const bool known = open.db && stat(path.c_str(), &st) == 0;
        open.dev = known ? st.st_dev : 0;
        open.ino = known ? st.st_ino : 0;
    }
    if (error) *error = open.error;
    return open.db;
}

uint64_t Replacements() {
    std::lock_guard<std::mutex> guard(Lock());
    return Current().replacements;
}

Status BeginSave() {
    std::string error;
    sqlite3* db = Connection(&error, Use::Write);
    if (!db || g_save) return Status::Failed;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (Current().readOnly) return Status::ReadOnly;
    }
    const int rc = Exec(db, "BEGIN IMMEDIATE;");
    if (rc != SQLITE_OK) return FromSqlite(rc);
    g_save = db;
    g_saveSpoiled = false;
    return Status::Ok;
}

bool SaveOpen() {
    return g_save != nullptr;
}

Status EndSave(bool commit) {
    sqlite3* db = g_save;
    if (!db) return Status::NotFound;
    bool stillThere = true;
    {
        std::lock_guard<std::mutex> guard(Lock());
        Open& open = Current();
        stillThere = open.db == db && !ReplacedUnderUs(open, true);
    }
    const bool open = !sqlite3_get_autocommit(db);
    bool committed = false;
    if (commit && !g_saveSpoiled && open && stillThere)
        committed = Exec(db, "COMMIT;") == SQLITE_OK;
    if (!committed && !sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK;");
    g_save = nullptr;
    g_saveSpoiled = false;
    if (!commit) return Status::Ok;
    return committed ? Status::Ok : Status::Failed;
}

bool CheckOpen(std::string& error) {
    return Connection(&error) != nullptr;
}

void Checkpoint() {
    EndReadBatch();
    std::lock_guard<std::mutex> guard(Lock());
    Open& open = Current();
    if (open.db && g_save != open.db && open.pid == ProcessId() && open.path == DatabasePath() &&
        !open.readOnly)
        sqlite3_wal_checkpoint_v2(open.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void CloseConnection() {
    std::lock_guard<std::mutex> guard(Lock());
    Open& open = Current();
    if (open.db && open.pid == ProcessId()) CloseDatabase(open.db, open.readOnly);
    open.db = nullptr;
}

int RootCount() {
    return 4;
}

const char* RootName(int root) {
    return kRootNames[root];
}

int64_t RootId(sqlite3* db, int root) {
    if (root < 0 || root >= RootCount()) return 0;
    // The four roots are made when the database is made and never go, so a connection looks
    // each up once.
    StatementCache& cache = Cache();
    {
        std::lock_guard<std::mutex> guard(cache.mutex);
        auto it = cache.rootIds.find(db);
        if (it != cache.rootIds.end() && it->second[size_t(root)] != 0)
            return it->second[size_t(root)];
    }
    std::u16string name;
    FromUtf8(kRootNames[root], name);
    int64_t id = 0;
    if (FindChild(db, 0, name, id) != Status::Ok) return 0;
    std::lock_guard<std::mutex> guard(cache.mutex);
    std::vector<int64_t>& ids = cache.rootIds[db];
    ids.resize(size_t(RootCount()), 0);
    ids[size_t(root)] = id;
    return id;
}

Status FindChild(sqlite3* db, int64_t parent, const std::u16string& name, int64_t& id) {
    id = 0;
    const std::string folded = ToUtf8(FoldName(name));
    ReadCache& reads = Reads();
    const auto at = std::make_pair(parent, folded);
    {
        std::lock_guard<std::mutex> guard(reads.mutex);
        if (UsableReads(reads, db)) {
            auto it = reads.children.find(at);
            if (it != reads.children.end()) {
                id = it->second.second;
                return it->second.first;
            }
        }
    }
    Statement s(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2;");
    s.Bind(1, parent).Bind(2, folded);
    Status st = First(s);
    if (st == Status::Ok) id = s.Int(0);
    if (st == Status::Ok || st == Status::NotFound) {
        std::lock_guard<std::mutex> guard(reads.mutex);
        if (UsableReads(reads, db) && reads.children.size() < kCachedReads)
            reads.children[at] = {st, id};
    }
    return st;
}

Status CreateChild(sqlite3* db, int64_t parent, const std::u16string& name, int64_t& id,
                   bool* created) {
    if (created) *created = false;
    Status st = FindChild(db, parent, name, id);
    if (st != Status::NotFound) return st;
    Statement s(db, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3);");
    s.Bind(1, parent).Bind(2, ToUtf8(name)).Bind(3, ToUtf8(FoldName(name)));
    st = Run(s);
    if (st != Status::Ok) return st;
    if (created) *created = true;
    return FindChild(db, parent, name, id);
}

Status KeyExists(sqlite3* db, int64_t id) {
    Statement s(db, "SELECT 1 FROM keys WHERE id = ?1;");
    s.Bind(1, id);
    return First(s);
}

Status KeyDepth(sqlite3* db, int64_t id, size_t& depth) {
    depth = 0;
    // Each step goes one key up; a parent chain longer than the bound allows (or a loop in a
    // damaged file) ends the walk with the depth past the bound.
    for (;;) {
        Statement up(db, "SELECT parent FROM keys WHERE id = ?1;");
        up.Bind(1, id);
        Status st = First(up);
        if (st != Status::Ok) return st;
        int64_t parent = up.Int(0);
        if (parent == 0) return Status::Ok;
        if (++depth > MaxKeyDepth) return Status::Ok;
        id = parent;
    }
}

Status Children(sqlite3* db, int64_t parent, std::vector<Key>& out) {
    out.clear();
    Statement s(db, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded;");
    s.Bind(1, parent);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Key k;
        k.id = s.Int(0);
        FromUtf8(s.Text(1), k.name);
        out.push_back(k);
    }
    return rc == SQLITE_DONE ? Status::Ok : FromSqlite(rc);
}

Status ChildAt(sqlite3* db, int64_t parent, uint32_t index, Key& out) {
    Statement s(db,
                "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2;");
    s.Bind(1, parent).Bind(2, int64_t(index));
    Status st = First(s);
    if (st != Status::Ok) return st;
    out.id = s.Int(0);
    FromUtf8(s.Text(1), out.name);
    return Status::Ok;
}

Status DeleteKeyTree(sqlite3* db, int64_t id) {
    // The tree is gathered by SQLite's own queue (no recursion here, however deep the tree);
    // UNION rather than UNION ALL ends the walk even in a damaged file whose keys loop.
    Statement v(db,
                "DELETE FROM vals WHERE key IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION "
                "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM "
                "tree);");
    v.Bind(1, id);
    Status st = Run(v);
    if (st != Status::Ok) return st;
    Statement k(db,
                "DELETE FROM keys WHERE id IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION "
                "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM "
                "tree);");
    k.Bind(1, id);
    return Run(k);
}

namespace {

int64_t Limit(size_t maxBytes) {
    return maxBytes > size_t(INT64_MAX) ? INT64_MAX : int64_t(maxBytes);
}

// Columns name, type, length, data-or-NULL into out.
void TakeValue(Statement& s, Value& out) {
    FromUtf8(s.Text(0), out.name);
    out.type = uint32_t(s.Int(1));
    out.size = size_t(s.Int(2));
    out.bytes = s.IsNull(3) ? std::string() : s.Blob(3);
}

}  // namespace

Status GetValue(sqlite3* db, int64_t key, const std::u16string& name, Value& out, size_t maxBytes) {
    // length() of a blob is read from the record's header: the bytes are fetched only in the
    // CASE, when they fit.
    const std::string folded = ToUtf8(FoldName(name));
    ReadCache& reads = Reads();
    const auto at = std::make_tuple(key, folded, maxBytes);
    {
        std::lock_guard<std::mutex> guard(reads.mutex);
        if (UsableReads(reads, db)) {
            auto it = reads.values.find(at);
            if (it != reads.values.end()) {
                if (it->second.first == Status::Ok) out = it->second.second;
                return it->second.first;
            }
        }
    }
    Statement s(db,
                "SELECT name, type, length(data), CASE WHEN length(data) <= ?3 THEN data END "
                "FROM vals WHERE key = ?1 AND folded = ?2;");
    s.Bind(1, key).Bind(2, folded).Bind(3, Limit(maxBytes));
    Status st = First(s);
    if (st == Status::Ok) TakeValue(s, out);
    if ((st == Status::Ok && out.bytes.size() <= kCachedValueBytes) || st == Status::NotFound) {
        std::lock_guard<std::mutex> guard(reads.mutex);
        if (UsableReads(reads, db) && reads.values.size() < kCachedReads)
            reads.values[at] = {st, st == Status::Ok ? out : Value{}};
    }
    return st;
}

Status ValueAt(sqlite3* db, int64_t key, uint32_t index, Value& out, size_t maxBytes) {
    Statement s(db,
                "SELECT name, type, length(data), CASE WHEN length(data) <= ?3 THEN data END "
                "FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2;");
    s.Bind(1, key).Bind(2, int64_t(index)).Bind(3, Limit(maxBytes));
    Status st = First(s);
    if (st == Status::Ok) TakeValue(s, out);
    return st;
}

Status SetValue(sqlite3* db, int64_t key, const std::u16string& name, uint32_t type,
                const std::string& bytes) {
    Statement s(
        db,
        "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data;");
    s.Bind(1, key)
        .Bind(2, ToUtf8(name))
        .Bind(3, ToUtf8(FoldName(name)))
        .Bind(4, int64_t(type))
        .BindBlob(5, bytes);
    return Run(s);
}

Status DeleteValue(sqlite3* db, int64_t key, const std::u16string& name) {
    Statement s(db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2;");
    s.Bind(1, key).Bind(2, ToUtf8(FoldName(name)));
    Status st = Run(s);
    if (st == Status::Ok && sqlite3_changes(db) == 0) return Status::NotFound;
    return st;
}

Status Values(sqlite3* db, int64_t key, std::vector<Value>& out) {
    out.clear();
    Statement s(db,
                "SELECT name, type, length(data), data FROM vals WHERE key = ?1 ORDER BY rowid;");
    s.Bind(1, key);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        Value v;
        TakeValue(s, v);
        out.push_back(std::move(v));
    }
    return rc == SQLITE_DONE ? Status::Ok : FromSqlite(rc);
}

// Begins the read transaction of the open batch and checks the read cache against it.
void BeginSnapshot(sqlite3* db) {
    g_batchWithoutSnapshot = false;
    ReadCache& reads = Reads();
    {
        // What the watch holds now is older than the snapshot: it is read (and the watch
        // made, when there is none) first.
        std::lock_guard<std::mutex> guard(reads.mutex);
        WatchQuiet(reads, db);
    }
    Statement begin(db, "BEGIN DEFERRED;");
    if (begin.Step() != SQLITE_DONE) {
        g_batch = nullptr;
        std::lock_guard<std::mutex> guard(reads.mutex);
        reads.checked = false;
        return;
    }
    // The version check is the transaction's first read: it takes the snapshot that the
    // batch reads from.
    Statement version(db, "PRAGMA data_version;");
    const bool known = version.Step() == SQLITE_ROW;
    const int64_t dataVersion = known ? version.Int(0) : -1;
    const int64_t changes = sqlite3_total_changes64(db);
    std::lock_guard<std::mutex> guard(reads.mutex);
    if (!known || reads.db != db || reads.dataVersion != dataVersion || reads.changes != changes) {
        ForgetReads(reads);
        reads.db = db;
        reads.dataVersion = dataVersion;
        reads.changes = changes;
    }
    reads.checked = known;
    reads.unwrittenSince = known && reads.watched == db;
}

void BeginReadBatch(sqlite3* db) {
    if (!db || g_batch == db) return;
    EndReadBatch();
    // Inside a transaction of its own, the connection's reads are already part of it.
    if (!sqlite3_get_autocommit(db)) return;
    g_batch = db;
    ReadCache& reads = Reads();
    {
        std::lock_guard<std::mutex> guard(reads.mutex);
        if (reads.unwrittenSince && reads.db == db &&
            reads.changes == sqlite3_total_changes64(db) && WatchQuiet(reads, db)) {
            g_batchWithoutSnapshot = true;
            reads.checked = true;
            return;
        }
        reads.unwrittenSince = false;
    }
    BeginSnapshot(db);
}

void EndReadBatch() {
    sqlite3* db = g_batch.exchange(nullptr);
    if (!db) return;
    const bool snapshot = !g_batchWithoutSnapshot;
    g_batchWithoutSnapshot = false;
    {
        std::lock_guard<std::mutex> guard(Reads().mutex);
        Reads().checked = false;
    }
    // A failed read may have rolled the transaction back already.
    if (snapshot && !sqlite3_get_autocommit(db)) {
        Statement commit(db, "COMMIT;");
        commit.Step();
    }
}

Transaction::Transaction(sqlite3* db) : db_(db), joined_(db && g_save == db) {
    if (joined_)
        status_ = sqlite3_get_autocommit(db_) ? Status::Failed : Status::Ok;
    else
        status_ = db_ ? FromSqlite(Exec(db_, "BEGIN IMMEDIATE;")) : Status::Failed;
}

Transaction::~Transaction() {
    if (!Begun() || done_) return;
    // Part of a save: the save fails as a whole.
    if (joined_)
        g_saveSpoiled = true;
    else
        Exec(db_, "ROLLBACK;");
}

bool Transaction::Commit() {
    if (!Begun() || done_) return false;
    done_ = joined_ ? !g_saveSpoiled : Exec(db_, "COMMIT;") == SQLITE_OK;
    return done_;
}

ReadSnapshot::ReadSnapshot(sqlite3* db) : db_(db) {
    // Inside a transaction already, the reads are part of it.
    if (db_ && sqlite3_get_autocommit(db_)) begun_ = Exec(db_, "BEGIN DEFERRED;") == SQLITE_OK;
}

ReadSnapshot::~ReadSnapshot() {
    if (begun_) Exec(db_, "COMMIT;");
}

std::string ToUtf8(const std::u16string& s) {
    return ce::Utf8FromWide(s.data(), s.size());
}

bool FromUtf8(const std::string& text, std::u16string& out) {
    out.clear();
    if (text.empty()) return true;
    if (text.size() > size_t(INT_MAX)) return false;
    // The layer's own strict conversion: an invalid, overlong or surrogate sequence fails.
    const int bytes = int(text.size());
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
    if (units <= 0) return false;
    out.resize(size_t(units));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, out.data(),
                               units) == units;
}

std::u16string FoldName(const std::u16string& name) {
    std::u16string out = name;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        else if (c >= 0x0410 && c <= 0x042F)
            c = char16_t(c + 32);
        else if (c >= 0x0400 && c <= 0x040F)
            c = char16_t(c + 0x50);
        else if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)
            c = char16_t(c + 32);
    }
    return out;
}

}  // namespace ce::registry
