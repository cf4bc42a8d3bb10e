// RegistryStore - the device registry in one SQLite database: keys, values, transactions.
#include "registry/RegistryStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "kernel/Device.h"
#include "kernel/Utf8.h"
#include "winbase.h"

namespace ce::registry {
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

struct Open {
    std::string path;
    pid_t pid = 0;
    sqlite3* db = nullptr;
};

Open& Current() {
    static Open open;
    return open;
}

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return stmt_ != nullptr; }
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
            sqlite3_bind_blob(stmt_, i, bytes.empty() ? "" : bytes.data(), int(bytes.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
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

private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3* OpenDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    // WAL lets readers go on while another process writes; NORMAL sync is durable enough
    // for settings and keeps writes quick.
    Exec(db, "PRAGMA journal_mode=WAL;");
    Exec(db, "PRAGMA synchronous=NORMAL;");
    bool ok = Exec(db, "BEGIN IMMEDIATE;") && Exec(db, kSchema);
    if (ok) {
        for (const char* root : kRootNames) {
            Statement s(db, "INSERT OR IGNORE INTO keys(parent, name, folded) VALUES(0, ?1, ?2);");
            std::u16string name;
            FromUtf8(root, name);
            s.Bind(1, std::string(root)).Bind(2, ToUtf8(FoldName(name)));
            if (s.Step() != SQLITE_DONE) ok = false;
        }
    }
    ok = ok && Exec(db, "COMMIT;");
    if (!ok) {
        Exec(db, "ROLLBACK;");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

std::string DatabasePath() {
    return ce::Device().root + "/registry.db";
}

sqlite3* Connection() {
    std::lock_guard<std::mutex> guard(Lock());
    Open& open = Current();
    std::string path = DatabasePath();
    pid_t pid = getpid();
    if (open.db && open.pid != pid) {
        // Opened by the parent before fork(): not ours to use or close.
        open.db = nullptr;
    }
    if (open.db && open.path != path) {
        sqlite3_close(open.db);
        open.db = nullptr;
    }
    if (!open.db) {
        open.db = OpenDatabase(path);
        open.path = path;
        open.pid = pid;
    }
    return open.db;
}

int RootCount() {
    return 4;
}

const char* RootName(int root) {
    return kRootNames[root];
}

int64_t RootId(sqlite3* db, int root) {
    if (root < 0 || root >= RootCount()) return 0;
    std::u16string name;
    FromUtf8(kRootNames[root], name);
    return FindChild(db, 0, name);
}

int64_t FindChild(sqlite3* db, int64_t parent, const std::u16string& name) {
    Statement s(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2;");
    s.Bind(1, parent).Bind(2, ToUtf8(FoldName(name)));
    return s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

int64_t CreateChild(sqlite3* db, int64_t parent, const std::u16string& name, bool* created) {
    if (created) *created = false;
    int64_t id = FindChild(db, parent, name);
    if (id != 0) return id;
    Statement s(db, "INSERT OR IGNORE INTO keys(parent, name, folded) VALUES(?1, ?2, ?3);");
    s.Bind(1, parent).Bind(2, ToUtf8(name)).Bind(3, ToUtf8(FoldName(name)));
    if (s.Step() != SQLITE_DONE) return 0;
    if (created) *created = sqlite3_changes(db) > 0;
    return FindChild(db, parent, name);
}

bool KeyExists(sqlite3* db, int64_t id) {
    Statement s(db, "SELECT 1 FROM keys WHERE id = ?1;");
    s.Bind(1, id);
    return s.Step() == SQLITE_ROW;
}

std::vector<Key> Children(sqlite3* db, int64_t parent) {
    std::vector<Key> out;
    Statement s(db, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded;");
    s.Bind(1, parent);
    while (s.Step() == SQLITE_ROW) {
        Key k;
        k.id = s.Int(0);
        FromUtf8(s.Text(1), k.name);
        out.push_back(k);
    }
    return out;
}

void DeleteKeyTree(sqlite3* db, int64_t id) {
    for (const Key& child : Children(db, id)) DeleteKeyTree(db, child.id);
    Statement v(db, "DELETE FROM vals WHERE key = ?1;");
    v.Bind(1, id).Step();
    Statement k(db, "DELETE FROM keys WHERE id = ?1;");
    k.Bind(1, id).Step();
}

bool GetValue(sqlite3* db, int64_t key, const std::u16string& name, Value& out) {
    Statement s(db, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2;");
    s.Bind(1, key).Bind(2, ToUtf8(FoldName(name)));
    if (s.Step() != SQLITE_ROW) return false;
    FromUtf8(s.Text(0), out.name);
    out.type = uint32_t(s.Int(1));
    out.bytes = s.Blob(2);
    return true;
}

bool SetValue(sqlite3* db, int64_t key, const std::u16string& name, uint32_t type,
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
    return s.Step() == SQLITE_DONE;
}

bool DeleteValue(sqlite3* db, int64_t key, const std::u16string& name) {
    Statement s(db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2;");
    s.Bind(1, key).Bind(2, ToUtf8(FoldName(name)));
    return s.Step() == SQLITE_DONE && sqlite3_changes(db) > 0;
}

std::vector<Value> Values(sqlite3* db, int64_t key) {
    std::vector<Value> out;
    Statement s(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid;");
    s.Bind(1, key);
    while (s.Step() == SQLITE_ROW) {
        Value v;
        FromUtf8(s.Text(0), v.name);
        v.type = uint32_t(s.Int(1));
        v.bytes = s.Blob(2);
        out.push_back(std::move(v));
    }
    return out;
}

Transaction::Transaction(sqlite3* db) : db_(db) {
    begun_ = db_ && Exec(db_, "BEGIN IMMEDIATE;");
}

Transaction::~Transaction() {
    if (begun_ && !done_) Exec(db_, "ROLLBACK;");
}

bool Transaction::Commit() {
    if (!begun_ || done_) return false;
    done_ = Exec(db_, "COMMIT;");
    return done_;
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
