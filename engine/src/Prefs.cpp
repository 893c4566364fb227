/*
 * Keeps typed key/value preferences in memory and persists them to a SQLite file. Reads and writes
 * work on a map; setters also record the key as dirty, and Save writes the dirty keys in one
 * transaction. Opening loads all readable rows into the map, and a bad file is renamed and
 * replaced. When no file can be used the store carries on in memory, so callers get a working
 * object either way. Destroying or replacing a store saves it, and PrefsService swaps one store
 * for another.
 */
#include "engine/Prefs.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "engine/Log.h"

namespace ew {

namespace fs = std::filesystem;

namespace {

// These numbers are stored in the kind column of each row, so changing one would make existing
// files read wrongly.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

// kind tells which one of i, f and s holds the value; the other two keep their defaults.
struct Value {
    Kind kind = kInt;
    int i = 0;
    float f = 0;
    std::string s;
};

constexpr int kSchemaVersion = 1;
// How long SQLite retries on a locked database before a call gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 2000;

// Codes that say "the file is bad" (move it aside) rather than "try again later" or "out of resources".
bool IsTransient(int rc) {
    // Extended result codes keep the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) &
    // 0xff is 5, SQLITE_BUSY.
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_FULL:
        case SQLITE_INTERRUPT:
            return true;
        default:
            return false;
    }
}
// Narrower than "not transient": Save replaces the file for these two codes alone, while
// OpenOrRecover moves a file aside for any failure that IsTransient rejects.
bool IsCorruption(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// Filled in by the helpers below when they return false; after a success its content means
// nothing.
struct SqlError {
    int rc = SQLITE_OK;
    std::string text;
};

// Joins the generic text for rc with the connection's own message, unless both are equal. The
// message belongs to db, so this has to run before Close.
std::string Describe(sqlite3* db, int rc) {
    std::string s = sqlite3_errstr(rc);
    if (db) {
        const char* m = sqlite3_errmsg(db);
        if (m && s != m) s += std::string(": ") + m;
    }
    return s;
}

// Runs a statement without parameters, ignoring result rows.
bool Exec(sqlite3* db, const char* sql, SqlError& err) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) return true;
    err.rc = rc;
    err.text = std::string(sqlite3_errstr(rc)) + (msg ? std::string(": ") + msg : std::string());
    // SQLite allocated the message, so SQLite must free it, after the text has been copied; null
    // is accepted.
    sqlite3_free(msg);
    return false;
}

// One-column query: the first row's text (empty when there is none).
bool QueryText(sqlite3* db, const char* sql, std::string& out, SqlError& err) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            // The pointer dies with the statement, so the text is copied before sqlite3_finalize.
            // An SQL NULL becomes an empty string.
            out = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out.clear();
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) {
        err.rc = rc;
        err.text = Describe(db, rc);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Looks at the name itself without following a symlink, so a dangling link counts as taken. A
// failed lookup counts as absent.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// values is the truth and the database a copy that lags behind by what dirtyKeys and clearAll
// record. A null db means the store lives in memory only.
struct Prefs::Impl {
    fs::path file;  // empty: in memory
    sqlite3* db = nullptr;
    // Both statements belong to db: Prepare creates them after each open, and Close finalizes them
    // before closing the connection.
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    std::map<std::string, Value, std::less<>> values;
    // Keys changed since the last successful save. A key listed here but absent from values stands
    // for a row to delete.
    std::set<std::string, std::less<>> dirtyKeys;
    // Asks Write to delete every row before it applies dirtyKeys.
    bool clearAll = false;
    // Called after each row with the running count 1, 2, 3..., while the transaction is still
    // uncommitted.
    std::function<void(size_t)> observer;
    std::string movedAside;  // where Open moved an unreadable file

    // Save needs the open connection, so it comes first. Its result is dropped here: a failure is
    // logged and the pending changes are lost.
    ~Impl() {
        Save();
        Close();
    }

    // Can be called repeatedly: finalizing null does nothing and the pointers are reset.
    // OpenOrRecover relies on this after a TryOpen that has already closed.
    void Close() {
        sqlite3_finalize(upsert);
        sqlite3_finalize(erase);
        upsert = erase = nullptr;
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // Records the key alone; Write looks up its value at save time, so three changes to one key
    // cost one row.
    void Touch(std::string_view key) { dirtyKeys.emplace(key); }

    // Opens `file` into db and loads its rows into `loaded`; on failure everything is closed again.
    bool TryOpen(std::map<std::string, Value, std::less<>>& loaded, SqlError& err) {
        int rc =
            sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            err.rc = rc;
            // SQLite usually hands out a connection even when opening fails. It supplies the
            // message here and still has to be closed.
            err.text = Describe(db, rc);
            Close();
            return false;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        std::string mode, check, version;
        // Each step runs only if the one before succeeded, so err keeps the first failure. With
        // synchronous=FULL in WAL mode, a commit is synced to disk before it returns.
        bool ok = QueryText(db, "PRAGMA journal_mode=WAL", mode, err) &&
                  Exec(db, "PRAGMA synchronous=FULL", err) && QueryText(db, "PRAGMA quick_check", check, err);
        if (ok && check != "ok") {
            err.rc = SQLITE_CORRUPT;
            // The first finding is enough for the log (the check can list hundreds).
            std::string first = check.substr(0, check.find('\n'));
            // A report may open with a "*** in database main ***" line; the finding is on the line
            // after it. Without a newline, find gives npos, npos + 1 wraps to 0 and the whole text
            // is kept.
            if (first.rfind("*** in database", 0) == 0) first = check.substr(check.find('\n') + 1);
            err.text = "quick check: " + first.substr(0, first.find('\n'));
            ok = false;
        }
        // The value column has no declared type, so SQLite stores what is bound without converting
        // it, which Load's type checks depend on. The primary key is what lets the upsert replace
        // a row.
        ok = ok &&
             Exec(db,
                  "CREATE TABLE IF NOT EXISTS prefs("
                  "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID",
                  err) &&
             QueryText(db, "PRAGMA user_version", version, err);
        // A new database reports user_version 0.
        if (ok && version == "0") ok = Exec(db, "PRAGMA user_version=1", err);
        if (ok && mode != "wal")
            Log::Warning("Prefs: " + file.string() + " runs in journal mode " + Quote(mode) +
                         " instead of WAL");
        // version still holds what was read before the stamping above, hence the test for "0".
        // Another version is only reported; loading goes on.
        if (ok && !version.empty() && version != "0" && version != std::to_string(kSchemaVersion))
            Log::Warning("Prefs: " + file.string() + " has schema version " + version + ", expected " +
                         std::to_string(kSchemaVersion));
        // On failure Close also drops whichever statements were prepared, but loaded may already
        // hold some rows.
        ok = ok && Load(loaded, err) && Prepare(err);
        if (!ok) Close();
        return ok;
    }

    bool Prepare(SqlError& err) {
        int rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)",
                                    -1, &upsert, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &erase, nullptr);
        if (rc != SQLITE_OK) {
            err.rc = rc;
            err.text = Describe(db, rc);
        }
        return rc == SQLITE_OK;
    }

    // One unreadable row does not fail the load: it is logged and skipped, and stays in the file
    // until its key is written or everything is cleared.
    bool Load(std::map<std::string, Value, std::less<>>& loaded, SqlError& err) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &st, nullptr);
        // rc is set back to SQLITE_OK for each row to keep the loop going; it leaves with
        // SQLITE_DONE or an error code.
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            rc = SQLITE_OK;
            // Reading bytes plus a length preserves embedded zero characters. SQLite returns null
            // for a zero-length blob, hence the fallback to "".
            auto* k = static_cast<const char*>(sqlite3_column_blob(st, 0));
            std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            int kind = sqlite3_column_int(st, 1);
            int type = sqlite3_column_type(st, 2);
            Value v;
            bool good = false;
            if (kind == kInt && type == SQLITE_INTEGER) {
                sqlite3_int64 i = sqlite3_column_int64(st, 2);
                // A stored 3000000000 does not fit an int; the row is ignored rather than
                // truncated.
                if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) {
                    v.kind = kInt;
                    v.i = static_cast<int>(i);
                    good = true;
                }
            } else if (kind == kFloat &&
                       (type == SQLITE_FLOAT || type == SQLITE_INTEGER || type == SQLITE_NULL)) {
                // SQLite stores a NaN as NULL, so a NULL in a float row is turned back into NaN.
                v.kind = kFloat;
                v.f = type == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                          : static_cast<float>(sqlite3_column_double(st, 2));
                good = true;
            } else if (kind == kString && (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
                v.kind = kString;
                auto* s = static_cast<const char*>(sqlite3_column_blob(st, 2));
                v.s.assign(s ? s : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
                good = true;
            }
            if (good)
                loaded[std::move(key)] = std::move(v);
            else
                Log::Warning("Prefs: ignoring the unreadable value of key " + Quote(key) + " in " +
                             file.string());
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        if (rc != SQLITE_OK) {
            err.rc = rc;
            err.text = Describe(db, rc);
        }
        sqlite3_finalize(st);
        return rc == SQLITE_OK;
    }

    // Renames the file (and its WAL) to the first free prefs.sqlite3.corrupt-<n>. Db must be closed.
    bool MoveAside(std::string& movedTo) {
        std::error_code ec;
        fs::path target;
        // With .corrupt-1 and .corrupt-2 present the loop stops at .corrupt-3, so earlier rescued
        // files are kept.
        for (int n = 1; n < 100000; ++n) {
            target = file;
            target += ".corrupt-" + std::to_string(n);
            if (!Exists(target)) break;
        }
        fs::rename(file, target, ec);
        if (ec) {
            // On failure movedTo carries the error text instead of a path; both callers print it.
            movedTo = ec.message();
            return false;
        }
        fs::path wal = file, shm = file, walTarget = target;
        wal += "-wal";
        shm += "-shm";
        walTarget += "-wal";
        // The WAL can hold committed changes that are not yet in the main file, so it follows
        // under the matching name. Left behind, it would sit beside the new database.
        if (Exists(wal)) {
            fs::rename(wal, walTarget, ec);
            if (ec) fs::remove(wal, ec);
        }
        // The -shm file is only an index that SQLite rebuilds from the WAL. Its absence is no
        // error, so ec is ignored.
        fs::remove(shm, ec);
        movedTo = target.string();
        return true;
    }

    // Opens the file; a bad file is moved aside and replaced by an empty one; without any usable file
    // the store stays in memory. `loaded` receives the rows read.
    void OpenOrRecover(std::map<std::string, Value, std::less<>>& loaded) {
        SqlError err;
        // A file of no bytes is none this store wrote (its first open writes the schema): one cut short
        // to nothing, whatever it held before.
        std::error_code sizeEc;
        const bool emptied =
            Exists(file) && fs::is_regular_file(file, sizeEc) && fs::file_size(file, sizeEc) == 0 && !sizeEc;
        // SQLite accepts a zero-byte file as a new database, so TryOpen would succeed and hide the
        // loss. Skipping it leads to the move and the log entry below.
        if (emptied) {
            err.text = "the file is empty";
        } else if (TryOpen(loaded, err)) {
            return;
        }
        // The file itself may be fine, so it stays where it is for a later start. Clearing the
        // path marks this store as memory only.
        if (!emptied && IsTransient(err.rc)) {
            Log::Error("Prefs: cannot open " + file.string() + " (" + err.text +
                       "); keeping preferences in memory");
            file.clear();
            return;
        }
        Close();
        std::string movedTo;
        // If nothing exists at the path, it could not even be created; movedTo then stays empty
        // and the message leaves out the part about moving.
        if (!Exists(file) || !MoveAside(movedTo)) {
            Log::Error("Prefs: cannot use " + file.string() + " (" + err.text +
                       (movedTo.empty() ? "" : "; cannot move it aside: " + movedTo) +
                       "); keeping preferences in memory");
            file.clear();
            return;
        }
        Log::Error("Prefs: " + file.string() + " is corrupt or unreadable (" + err.text + "); moved it to " +
                   movedTo + " and starting empty");
        movedAside = movedTo;
        // A load that broke off midway may have left rows of the old file here.
        loaded.clear();
        SqlError again;
        if (!TryOpen(loaded, again)) {
            Log::Error("Prefs: cannot create " + file.string() + " (" + again.text +
                       "); keeping preferences in memory");
            file.clear();
        }
    }

    // Applies all pending changes in one transaction, so the file ends up with all of them or
    // none. It leaves dirtyKeys and clearAll alone; Save resets them after success.
    bool Write(SqlError& err) {
        size_t rows = 0;
        // IMMEDIATE takes the write lock at once, so waiting for another writer happens before any
        // row is touched.
        if (!Exec(db, "BEGIN IMMEDIATE", err)) return false;
        // The wipe comes first so that later changes survive it: DeleteAll followed by SetInt("a",
        // 1) deletes all rows and then inserts a.
        bool ok = !clearAll || Exec(db, "DELETE FROM prefs", err);
        for (auto it = dirtyKeys.begin(); ok && it != dirtyKeys.end(); ++it) {
            const std::string& key = *it;
            auto v = values.find(key);
            sqlite3_stmt* st = v == values.end() ? erase : upsert;
            // The statements are reused for each key, and SQLite refuses new bindings on one that
            // has not been reset.
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            // SQLITE_STATIC means SQLite does not copy the bytes; key and val live in dirtyKeys
            // and values, which stay unchanged until the step below.
            sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (v != values.end()) {
                const Value& val = v->second;
                sqlite3_bind_int(st, 2, val.kind);
                switch (val.kind) {
                    case kInt:
                        sqlite3_bind_int(st, 3, val.i);
                        break;
                    case kFloat:
                        // Every float fits a double exactly, so the value reads back unchanged.
                        sqlite3_bind_double(st, 3, static_cast<double>(val.f));
                        break;
                    case kString:
                        sqlite3_bind_text64(st, 3, val.s.data(), val.s.size(), SQLITE_STATIC, SQLITE_UTF8);
                        break;
                }
            }
            int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) {
                err.rc = rc;
                err.text = Describe(db, rc);
                ok = false;
                break;
            }
            if (observer) observer(++rows);
        }
        ok = ok && Exec(db, "COMMIT", err);
        // After some errors SQLite has already rolled back and returned to autocommit, where a
        // ROLLBACK would itself fail. Its error goes to a separate object so err keeps the
        // original cause.
        if (!ok && !sqlite3_get_autocommit(db)) {
            SqlError ignored;
            Exec(db, "ROLLBACK", ignored);
        }
        return ok;
    }

    bool Save() {
        if (dirtyKeys.empty() && !clearAll) return true;
        // Without a database there is nothing to write; the marks are dropped and the values
        // remain readable.
        if (!db) {
            dirtyKeys.clear();
            clearAll = false;
            return true;
        }
        SqlError err;
        if (!Write(err)) {
            // dirtyKeys and clearAll are kept, so the next Save tries the same changes again.
            if (!IsCorruption(err.rc)) {
                Log::Error("Prefs: saving " + file.string() + " failed (" + err.text +
                           "); the changes stay pending");
                return false;
            }
            // The file went bad under us: move it aside and write everything we hold to a new one.
            Close();
            // Receives whatever the new file contains; values stays untouched because it is the
            // copy to be written out.
            std::map<std::string, Value, std::less<>> ignored;
            std::string movedTo;
            if (!MoveAside(movedTo)) {
                Log::Error("Prefs: " + file.string() + " is corrupt (" + err.text +
                           ") and cannot be moved aside (" + movedTo + "); keeping preferences in memory");
                file.clear();
                dirtyKeys.clear();
                clearAll = false;
                return false;
            }
            Log::Error("Prefs: " + file.string() + " is corrupt (" + err.text + "); moved it to " + movedTo +
                       " and writing all preferences to a new file");
            SqlError again;
            if (!TryOpen(ignored, again)) {
                Log::Error("Prefs: cannot create " + file.string() + " (" + again.text +
                           "); keeping preferences in memory");
                file.clear();
                dirtyKeys.clear();
                clearAll = false;
                return false;
            }
            // Turns the next Write into a complete rewrite. Should it fail, these marks stay set
            // and a later Save repeats the full rewrite.
            clearAll = true;
            for (auto& [k, v] : values) dirtyKeys.insert(k);
            if (!Write(again)) {
                Log::Error("Prefs: saving " + file.string() + " failed (" + again.text +
                           "); the changes stay pending");
                return false;
            }
        }
        dirtyKeys.clear();
        clearAll = false;
        return true;
    }
};

// --- Prefs ---------------------------------------------------------------------------------------------

Prefs::Prefs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Leaves the source without an Impl, which is why the members below test impl_: a moved-from Prefs
// returns defaults and ignores writes.
Prefs::Prefs(Prefs&&) noexcept = default;
Prefs& Prefs::operator=(Prefs&& other) noexcept {
    if (this != &other) impl_ = std::move(other.impl_);  // the old Impl saves as it is destroyed
    return *this;
}
Prefs::~Prefs() = default;

Prefs Prefs::InMemory() {
    return Prefs(std::make_unique<Impl>());
}

// Reports trouble through the log and not to the caller: if the directory or file cannot be used,
// the returned store works in memory.
Prefs Prefs::Open(const fs::path& directory) {
    auto impl = std::make_unique<Impl>();
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        Log::Error("Prefs: cannot create the profile directory " + directory.string() + " (" + ec.message() +
                   "); keeping preferences in memory");
        return Prefs(std::move(impl));
    }
    impl->file = directory / kFileName;
    impl->OpenOrRecover(impl->values);
    return Prefs(std::move(impl));
}

// A key stored with another kind counts as missing, with no conversion: after SetFloat("x", 0.5f),
// GetInt("x", 3) returns 3.
int Prefs::GetInt(std::string_view key, int defaultValue) const {
    if (!impl_) return defaultValue;
    auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.kind == kInt ? it->second.i : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) const {
    if (!impl_) return defaultValue;
    auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.kind == kFloat ? it->second.f : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
    if (impl_) {
        auto it = impl_->values.find(key);
        if (it != impl_->values.end() && it->second.kind == kString) return it->second.s;
    }
    return std::string(defaultValue);
}

// Replaces a value of any kind under the key, and marks it dirty even if nothing changed.
void Prefs::SetInt(std::string_view key, int value) {
    if (!impl_) return;
    Value v;
    v.kind = kInt;
    v.i = value;
    impl_->values.insert_or_assign(std::string(key), std::move(v));
    impl_->Touch(key);
}

void Prefs::SetFloat(std::string_view key, float value) {
    if (!impl_) return;
    Value v;
    v.kind = kFloat;
    v.f = value;
    impl_->values.insert_or_assign(std::string(key), std::move(v));
    impl_->Touch(key);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    if (!impl_) return;
    Value v;
    v.kind = kString;
    v.s = std::string(value);
    impl_->values.insert_or_assign(std::string(key), std::move(v));
    impl_->Touch(key);
}

// True for any kind, so a getter of another type can still return its default for the same key.
bool Prefs::HasKey(std::string_view key) const {
    return impl_ && impl_->values.find(key) != impl_->values.end();
}

// An absent key leaves the store as it was. Otherwise the key goes from values but into dirtyKeys,
// which makes Write delete its row.
void Prefs::DeleteKey(std::string_view key) {
    if (!impl_) return;
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return;
    impl_->values.erase(it);
    impl_->Touch(key);
}

// Earlier per-key changes are pointless once all rows go, so they are dropped; changes made
// afterwards collect anew.
void Prefs::DeleteAll() {
    if (!impl_) return;
    impl_->values.clear();
    impl_->dirtyKeys.clear();
    impl_->clearAll = true;
}

bool Prefs::Save() {
    return !impl_ || impl_->Save();
}

bool Prefs::dirty() const {
    return impl_ && (impl_->clearAll || !impl_->dirtyKeys.empty());
}

size_t Prefs::size() const {
    return impl_ ? impl_->values.size() : 0;
}

// Returns a reference, so the moved-from case needs an object that outlives the call.
const std::string& Prefs::movedAside() const {
    static const std::string none;
    return impl_ ? impl_->movedAside : none;
}

const fs::path& Prefs::file() const {
    static const fs::path none;
    return impl_ ? impl_->file : none;
}

void Prefs::SetWriteObserverForTesting(std::function<void(size_t)> observer) {
    if (impl_) impl_->observer = std::move(observer);
}

// --- PrefsService -------------------------------------------------------------------------------------

PrefsService::PrefsService() : prefs_(Prefs::InMemory()) {}

void PrefsService::Open(const fs::path& directory) {
    // The new store is loaded before the assignment destroys the old one. If both use the same
    // directory, saving first lets the load see the latest changes.
    prefs_.Save();
    prefs_ = Prefs::Open(directory);
}

void PrefsService::UseInMemory() {
    prefs_.Save();
    prefs_ = Prefs::InMemory();
}

}  // namespace ew
