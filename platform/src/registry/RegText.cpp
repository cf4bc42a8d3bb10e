// RegText - export and import of the device registry as .reg text (the text forms are
// common/RegText's).
#include "registry/RegText.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "common/RegText.h"
#include "registry/RegistryStore.h"

namespace ce::registry {
namespace {

using kb::reg::kHeader;
using kb::reg::Operation;

// ---- export ---------------------------------------------------------------------------

// Every key below the root in pre-order (children in name order), walked with a stack of
// its own so that no depth of the tree can exhaust the call stack. A key seen twice (only
// a damaged file can make keys loop) is passed over.
Status ExportTree(sqlite3* db, int64_t rootId, const std::string& rootPath, std::string& out) {
    struct Pending {
        int64_t id;
        std::string path;
        bool isRoot;
    };
    std::vector<Pending> stack{{rootId, rootPath, true}};
    std::unordered_set<int64_t> seen;
    std::vector<Value> values;
    std::vector<Key> children;
    while (!stack.empty()) {
        Pending key = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(key.id).second) continue;
        if (Status st = Values(db, key.id, values); st != Status::Ok) return st;
        if (!key.isRoot || !values.empty()) {
            out += "[" + key.path + "]\n";
            for (const Value& v : values) out += kb::reg::ValueLine(v.name, v.type, v.bytes) + "\n";
            out += "\n";
        }
        if (Status st = Children(db, key.id, children); st != Status::Ok) return st;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back({child->id, key.path + "\\" + ToUtf8(child->name), false});
    }
    return Status::Ok;
}

// ---- import ---------------------------------------------------------------------------

Status Apply(sqlite3* db, const std::vector<Operation>& ops) {
    Transaction t(db);
    if (!t.Begun()) return t.BeginStatus();
    // One slot per operation; only key operations fill theirs. A value's keyOp lies before the
    // value itself, so its slot is filled by the time it is read.
    std::vector<int64_t> keyIds(ops.size(), 0);
    for (size_t n = 0; n < ops.size(); ++n) {
        const Operation& op = ops[n];
        Status st = Status::Ok;
        if (op.kind == Operation::SetValue) {
            st = SetValue(db, keyIds[op.keyOp], op.name, op.type, op.bytes);
        } else if (op.kind == Operation::DeleteValue) {
            st = DeleteValue(db, keyIds[op.keyOp], op.name);
            // Deleting what is not there counts as done, so the same file can be imported again.
            if (st == Status::NotFound) st = Status::Ok;
        } else {
            int64_t id = RootId(db, op.root);
            if (id == 0) return Status::Failed;
            // Goes down one name at a time, each id found becoming the parent for the next. An
            // empty path leaves the root's id, so values can be set on the root itself.
            for (const std::u16string& part : op.path) {
                st = op.kind == Operation::DeleteKey ? FindChild(db, id, part, id)
                                                     : CreateChild(db, id, part, id, nullptr);
                // When deleting, a missing part ends the walk with NotFound; the id then belongs
                // to a parent, which must not be deleted.
                if (st != Status::Ok) break;
            }
            if (op.kind == Operation::DeleteKey) {
                if (st == Status::Ok) st = DeleteKeyTree(db, id);
                if (st == Status::NotFound) st = Status::Ok;  // nothing to delete
            }
            keyIds[n] = id;
        }
        if (st != Status::Ok) return st;
    }
    return t.Commit() ? Status::Ok : Status::Failed;
}

// Puts the status into words that ImportRegText sets in brackets inside its own message.
std::string Problem(Status st) {
    switch (st) {
        case Status::Busy: return "another program is writing to it";
        case Status::ReadOnly: return "it may only be read";
        default: return "it failed";
    }
}

}  // namespace

bool ExportRegText(std::string& text, std::string& error) {
    text = std::string(kHeader) + "\n\n";
    sqlite3* db = Connection(&error);
    if (!db) return false;
    // One snapshot for the whole walk: a write meanwhile is either all in or all out.
    ReadSnapshot snapshot(db);
    for (int root = 0; root < RootCount(); ++root) {
        int64_t id = RootId(db, root);
        // An id of 0 means that the root could not be found, which is treated as a read error and
        // not as an empty root.
        Status st = id == 0 ? Status::Failed : ExportTree(db, id, RootName(root), text);
        if (st != Status::Ok) {
            error = "the device registry " + DatabasePath() + " cannot be read";
            // Drops the part already written, so that half an export cannot be mistaken for a
            // whole one.
            text.clear();
            return false;
        }
    }
    return true;
}

// For callers that need no reason: a failure gives an empty text, while a successful export has at
// least the header.
std::string ExportRegText() {
    std::string text, error;
    return ExportRegText(text, error) ? text : std::string();
}

bool ImportRegText(const std::string& bytes, std::string& error) {
    error.clear();
    std::vector<Operation> ops;
    if (!kb::reg::ParseRegText(bytes, MaxKeyDepth, ops, error)) return false;
    sqlite3* db = Connection(&error);
    if (!db) return false;
    if (Status st = Apply(db, ops); st != Status::Ok) {
        error =
            "the device registry could not be written (" + Problem(st) + "); nothing was changed";
        return false;
    }
    // The imported values go into the database file itself, not only its journal.
    Checkpoint();
    return true;
}

}  // namespace ce::registry
