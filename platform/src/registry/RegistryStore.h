// RegistryStore - the device registry kept in one SQLite database, <root>/registry.db.
//
// Keys form a tree (table `keys`: id, parent, name as first spelt, folded name); values
// belong to a key (table `vals`: key, name, folded name, type, exact bytes). Names compare
// without regard to case, as on the platform, and keep their first spelling for export.
// The four predefined roots are keys with parent 0 named HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS.
//
// Several processes share the file: WAL journal, a busy timeout, every change one statement
// or one transaction, every read one statement, so no reader sees half a value. SQL text is
// constant; every name and value goes in as a bound parameter. A connection is never used
// across fork(): a process that finds one opened by its parent opens its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace ce::registry {

struct Value {
    std::u16string name;
    uint32_t type = 0;
    std::string bytes;
};

struct Key {
    int64_t id = 0;
    std::u16string name;
};

// The connection for the current device (opened, or reopened when the root changed or the
// process forked); null when the database cannot be opened.
sqlite3* Connection();
// The database file of the current device.
std::string DatabasePath();

// Id of a predefined root (0 = HKEY_CLASSES_ROOT .. 3 = HKEY_USERS); 0 on failure.
int64_t RootId(sqlite3* db, int root);
// The names of the predefined roots, as export writes them.
const char* RootName(int root);
int RootCount();

// Child of parent named name (any case); 0 when there is none.
int64_t FindChild(sqlite3* db, int64_t parent, const std::u16string& name);
// The child, made when missing; created tells which. 0 on failure.
int64_t CreateChild(sqlite3* db, int64_t parent, const std::u16string& name, bool* created);
bool KeyExists(sqlite3* db, int64_t id);
std::vector<Key> Children(sqlite3* db, int64_t parent);
void DeleteKeyTree(sqlite3* db, int64_t id);

// False when the value does not exist (or the read fails).
bool GetValue(sqlite3* db, int64_t key, const std::u16string& name, Value& out);
bool SetValue(sqlite3* db, int64_t key, const std::u16string& name, uint32_t type,
              const std::string& bytes);
// False when there was no such value.
bool DeleteValue(sqlite3* db, int64_t key, const std::u16string& name);
std::vector<Value> Values(sqlite3* db, int64_t key);

// BEGIN IMMEDIATE .. COMMIT; rolled back unless Commit() succeeded.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Begun() const { return begun_; }
    bool Commit();

private:
    sqlite3* db_;
    bool begun_ = false;
    bool done_ = false;
};

// UTF-16 <-> UTF-8 for names and texts (unpaired surrogates become U+FFFD; invalid UTF-8
// makes FromUtf8 return false).
std::string ToUtf8(const std::u16string& text);
bool FromUtf8(const std::string& text, std::u16string& out);
// The case-folded form that names are compared by.
std::u16string FoldName(const std::u16string& name);

}  // namespace ce::registry
