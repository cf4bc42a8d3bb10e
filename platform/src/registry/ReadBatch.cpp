// ReadBatch - the one read transaction of a program's turn. See ReadBatch.h.
#include "registry/ReadBatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>

#include "registry/Statement.h"
#include "user/MessageQueue.h"

namespace ce::registry {
namespace {

// The connection whose read batch is open, or null.
std::atomic<sqlite3*> g_batch{nullptr};
// True while the open batch has no read transaction yet: the read cache was known to be
// current when it began, and the first query begins the transaction.
bool g_batchWithoutSnapshot = false;

struct ReadCache {
    std::mutex mutex;
    sqlite3* db = nullptr;
    int64_t dataVersion = -1, changes = -1;
    bool checked = false;         // checked for the read batch that is open now
    int watch = -1;               // the inotify descriptor, or -1
    sqlite3* watched = nullptr;   // the connection whose files it watches
    pid_t watcher = 0;            // the process that made it (a child does not share it)
    bool unwrittenSince = false;  // the watch had nothing to say when dataVersion was read
    bool fileCheckDue = true;     // the watch saw something since the file was looked at
    std::map<std::pair<int64_t, std::string>, std::pair<Status, int64_t>> children;
    std::map<std::tuple<int64_t, std::string, size_t>, std::pair<Status, Value>> values;
};

// Bounds on what the cache keeps: a program reads a few keys again and again, not thousands.
constexpr size_t kCachedReads = 512;
constexpr size_t kCachedValueBytes = 4096;

// Never destroyed: the connection is closed at exit, after other statics have gone.
ReadCache& Reads() {
    static ReadCache* reads = new ReadCache;
    return *reads;
}

// True when the cache may answer for db: inside its read batch, checked at the batch's start.
bool UsableReads(const ReadCache& reads, sqlite3* db) {
    return reads.checked && reads.db == db && g_batch == db;
}

void ClearReads(ReadCache& reads) {
    reads.children.clear();
    reads.values.clear();
    reads.db = nullptr;
    reads.checked = false;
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
        ClearReads(reads);
        reads.db = db;
        reads.dataVersion = dataVersion;
        reads.changes = changes;
    }
    reads.checked = known;
    reads.unwrittenSince = known && reads.watched == db;
}

}  // namespace

void JoinReadBatch(sqlite3* db) {
    // The message queue tells when a turn ends, from the first batch on.
    static const bool told = (ce::user::AtTurnEnd(&EndReadBatch), true);
    (void)told;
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

bool InReadBatch(sqlite3* db) {
    return g_batch == db;
}

void LastKeyClosed() {
    EndReadBatch();
}

void BeforeStep(sqlite3* db, bool readOnly) {
    if (g_batch != db) return;
    if (!readOnly)
        EndReadBatch();
    else if (g_batchWithoutSnapshot)
        BeginSnapshot(db);
}

void BeforeControl(sqlite3* db) {
    if (g_batch == db) EndReadBatch();
}

void ForgetReads(sqlite3* db) {
    BeforeControl(db);
    std::lock_guard<std::mutex> guard(Reads().mutex);
    if (Reads().db == db) ClearReads(Reads());
    if (Reads().watched == db) CloseWatch(Reads());
}

bool CachedChild(sqlite3* db, int64_t parent, const std::string& folded, Status& st, int64_t& id) {
    ReadCache& reads = Reads();
    std::lock_guard<std::mutex> guard(reads.mutex);
    if (!UsableReads(reads, db)) return false;
    auto it = reads.children.find(std::make_pair(parent, folded));
    if (it == reads.children.end()) return false;
    st = it->second.first;
    id = it->second.second;
    return true;
}

void KeepChild(sqlite3* db, int64_t parent, const std::string& folded, Status st, int64_t id) {
    if (st != Status::Ok && st != Status::NotFound) return;
    ReadCache& reads = Reads();
    std::lock_guard<std::mutex> guard(reads.mutex);
    if (UsableReads(reads, db) && reads.children.size() < kCachedReads)
        reads.children[std::make_pair(parent, folded)] = {st, id};
}

bool CachedValue(sqlite3* db, int64_t key, const std::string& folded, size_t maxBytes, Status& st,
                 Value& out) {
    ReadCache& reads = Reads();
    std::lock_guard<std::mutex> guard(reads.mutex);
    if (!UsableReads(reads, db)) return false;
    auto it = reads.values.find(std::make_tuple(key, folded, maxBytes));
    if (it == reads.values.end()) return false;
    st = it->second.first;
    if (st == Status::Ok) out = it->second.second;
    return true;
}

void KeepValue(sqlite3* db, int64_t key, const std::string& folded, size_t maxBytes, Status st,
               const Value& value) {
    if (!((st == Status::Ok && value.bytes.size() <= kCachedValueBytes) || st == Status::NotFound))
        return;
    ReadCache& reads = Reads();
    std::lock_guard<std::mutex> guard(reads.mutex);
    if (UsableReads(reads, db) && reads.values.size() < kCachedReads)
        reads.values[std::make_tuple(key, folded, maxBytes)] = {st,
                                                                st == Status::Ok ? value : Value{}};
}

bool FileCheckDue(sqlite3* db, bool forWrite) {
    ReadCache& reads = Reads();
    std::lock_guard<std::mutex> guard(reads.mutex);
    if (!forWrite && reads.watched == db && reads.watcher == ProcessId()) {
        // Events read here are events the read cache must hear of too.
        if (!WatchQuiet(reads, db)) reads.unwrittenSince = false;
        if (!reads.fileCheckDue) return false;
    }
    reads.fileCheckDue = false;
    return true;
}

}  // namespace ce::registry
