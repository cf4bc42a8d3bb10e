// RegistryStore - the device registry in one SQLite database: keys, values, transactions.
#include "registry/RegistryStore.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/Device.h"
#include "kernel/Utf8.h"
#include "registry/ReadBatch.h"
#include "registry/Statement.h"
#include "winbase.h"

namespace ce::registry {

namespace {
std::atomic<pid_t> g_processId{0};
}  // namespace

pid_t ProcessId() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { g_processId = getpid(); });
        g_processId = getpid();
        return true;
    }();
    (void)registered;
    return g_processId;
}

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

// The connection whose save (BeginSave) is open, or null, and whether one of its writes
// failed: a save that lost a write is never committed.
std::atomic<sqlite3*> g_save{nullptr};
bool g_saveSpoiled = false;

// The ids of the four roots, looked up once per connection (RootId).
struct RootIds {
    std::mutex mutex;
    std::map<sqlite3*, std::vector<int64_t>> byConnection;
};

RootIds& Roots() {
    static RootIds* roots = new RootIds;  // never destroyed, as the connection's other caches
    return *roots;
}

// Closes a connection with its kept statements.
void CloseConnection(sqlite3* db) {
    ForgetReads(db);
    ForgetStatements(db);
    {
        std::lock_guard<std::mutex> guard(Roots().mutex);
        Roots().byConnection.erase(db);
    }
    sqlite3_close_v2(db);
}

// Closes a connection, folding its journal back first unless replaced: a connection whose
// file is no longer at the path shares the journal's name with the file that is there now,
// and a checkpoint (ours, or SQLite's own at close) would copy that file's changes into the
// one that was replaced and then truncate or delete the journal that holds them.
void CloseDatabase(sqlite3* db, bool readOnly, bool replaced = false) {
    if (!db) return;
    BeforeControl(db);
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
    // Made first, so that it outlives the connection, which is closed at exit.
    Lock();
    static Open open;
    return open;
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
    if (!FileCheckDue(open.db, forWrite)) return false;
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
    if (open.db && g_save != open.db && (use == Use::Write || !InReadBatch(open.db)) &&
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

bool SaveLetsRun(sqlite3* db, bool readOnly) {
    // Inside a save, a write whose transaction SQLite has rolled back already (as it may on
    // a full disk) would commit on its own: it is not run, and the save fails.
    if (g_save != db || readOnly || !sqlite3_get_autocommit(db)) return true;
    g_saveSpoiled = true;
    return false;
}

void WriteFailed(sqlite3* db) {
    if (g_save == db) g_saveSpoiled = true;
}

bool SaveOpen() {
    return g_save != nullptr;
}

Status EndSave(bool commit) {
    sqlite3* db = g_save;
    if (!db) return Status::NotFound;
    std::lock_guard<std::mutex> guard(Lock());
    Open& open = Current();
    const bool replaced = open.db == db && ReplacedUnderUs(open, true);
    bool committed = false;
    if (commit && !g_saveSpoiled && !sqlite3_get_autocommit(db) && !replaced)
        committed = Exec(db, "COMMIT;") == SQLITE_OK;
    if (!committed && !sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK;");
    g_save = nullptr;
    g_saveSpoiled = false;
    if (replaced) {
        // The file that is at the path now is the registry from here on.
        CloseDatabase(db, open.readOnly, true);
        open.db = nullptr;
        ++open.replacements;
    }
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
    RootIds& roots = Roots();
    {
        std::lock_guard<std::mutex> guard(roots.mutex);
        auto it = roots.byConnection.find(db);
        if (it != roots.byConnection.end() && it->second[size_t(root)] != 0)
            return it->second[size_t(root)];
    }
    std::u16string name;
    FromUtf8(kRootNames[root], name);
    int64_t id = 0;
    if (FindChild(db, 0, name, id) != Status::Ok) return 0;
    std::lock_guard<std::mutex> guard(roots.mutex);
    std::vector<int64_t>& ids = roots.byConnection[db];
    ids.resize(size_t(RootCount()), 0);
    ids[size_t(root)] = id;
    return id;
}

Status FindChild(sqlite3* db, int64_t parent, const std::u16string& name, int64_t& id) {
    id = 0;
    const std::string folded = ToUtf8(FoldName(name));
    Status st;
    if (CachedChild(db, parent, folded, st, id)) return st;
    Statement s(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2;");
    s.Bind(1, parent).Bind(2, folded);
    st = First(s);
    if (st == Status::Ok) id = s.Int(0);
    KeepChild(db, parent, folded, st, id);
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
    Status st;
    if (CachedValue(db, key, folded, maxBytes, st, out)) return st;
    Statement s(db,
                "SELECT name, type, length(data), CASE WHEN length(data) <= ?3 THEN data END "
                "FROM vals WHERE key = ?1 AND folded = ?2;");
    s.Bind(1, key).Bind(2, folded).Bind(3, Limit(maxBytes));
    st = First(s);
    if (st == Status::Ok) TakeValue(s, out);
    KeepValue(db, key, folded, maxBytes, st, out);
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
