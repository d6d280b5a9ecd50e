// The preference store.
//
// [SECTION] Values in memory: the key map, the pending set and how values compare
// [SECTION] Database: schema, open with checks, loading, the save transaction
// [SECTION] Moving an unreadable file aside
// [SECTION] The Prefs facade

#include "engine/io/prefs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/run_journal.h"
#include "engine/core/static_reset.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// [SECTION] Values in memory

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};

using ValueMap = std::unordered_map<std::string, PrefValue, KeyHash, std::equal_to<>>;
using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;

// Floats compare by bits: -0 must not be taken for +0, and a NaN is always written again.
bool SameValue(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) ==
               std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// [SECTION] Database

// The stored type of each row. It is kept apart from SQLite's own storage class because SQLite
// stores a NaN as NULL, and so that a row a tool wrote with a wrong type is recognised.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

// One table, one b-tree: with WITHOUT ROWID the full scan at open touches every row's page.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs("
    "name TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Rows per multi-row upsert: one statement run per batch rather than per key halves the CPU time
// of a large save.
constexpr std::size_t kBatchRows = 32;

std::string UpsertSql(std::size_t rows) {
    std::string sql = "INSERT INTO prefs(name, kind, value) VALUES(?, ?, ?)";
    for (std::size_t i = 1; i < rows; ++i) sql += ", (?, ?, ?)";
    sql += " ON CONFLICT(name) DO UPDATE SET kind = excluded.kind, value = excluded.value";
    return sql;
}

// Unreadable: damaged or not a database; Foreign: a database, but not a preference store.
enum class OpenResult { Ok, Unreadable, Foreign, Failed };

// How long a save (or the open) waits for another process's transaction on the same file. A
// save is a few milliseconds of writing, so this is ample for a tool or a second instance; a
// lock held longer makes the save fail and its changes stay pending.
constexpr int kBusyTimeoutMs = 1000;

// A damaged or foreign file, as opposed to one we cannot reach (permissions, locks, I/O): only
// the former is moved aside, so a store that is merely busy is never taken away from its owner.
bool IsUnreadableCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::optional<PrefValue> ReadValue(sqlite3_stmt* row) {
    if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 kind = sqlite3_column_int64(row, 1);
    const int storage = sqlite3_column_type(row, 2);
    switch (kind) {
        case static_cast<int>(Kind::Int): {
            if (storage != SQLITE_INTEGER) return std::nullopt;
            const sqlite3_int64 v = sqlite3_column_int64(row, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                return std::nullopt;
            }
            return PrefValue(static_cast<int>(v));
        }
        case static_cast<int>(Kind::Float): {
            if (storage == SQLITE_NULL) return PrefValue(std::numeric_limits<float>::quiet_NaN());
            if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) return std::nullopt;
            const double v = sqlite3_column_double(row, 2);
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return std::nullopt;
            return PrefValue(static_cast<float>(v));
        }
        case static_cast<int>(Kind::String): {
            if (storage != SQLITE_TEXT) return std::nullopt;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
            const int size = sqlite3_column_bytes(row, 2);
            return PrefValue(
                std::string(text != nullptr ? text : "", static_cast<std::size_t>(size)));
        }
        default:
            return std::nullopt;
    }
}

// The connection and its statements, prepared once per open and reused by every save.
class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { Close(); }

    // Opens `path`, checks it and loads every readable row into `values`. On anything but Ok the
    // connection is closed again and `error` says why.
    OpenResult Open(const std::string& path, ValueMap& values, std::string& error) {
        last_error_.clear();
        if (const int rc = Connect(path, Access::ReadWrite); rc != SQLITE_OK) {
            return Fail(rc, error);
        }
        // A file the process may not write (its permissions, a read-only disk) is opened for
        // reading only: its values are loaded and every save fails, so nothing is lost silently.
        read_only_ = sqlite3_db_readonly(db_, "main") == 1;

        // The store is small, so a full check is cheap and catches damage (a truncated file,
        // say) that one table read could miss until a later save trips over it.
        std::string check;
        int qrc = QueryText("PRAGMA quick_check(1)", check);
        const int primary = qrc & 0xff;
        if (read_only_ && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN)) {
            // A store in WAL mode needs its shared-memory file, which a read-only folder does
            // not let us create: read the file as it stands instead, as nobody may change it.
            Close();
            if (const int rc = Connect(path, Access::ReadOnlyImmutable); rc != SQLITE_OK) {
                return Fail(rc, error);
            }
            read_only_ = true;
            qrc = QueryText("PRAGMA quick_check(1)", check);
        }
        if (qrc != SQLITE_OK) return Fail(qrc, error);
        if (check != "ok") {
            error = "integrity check: " + check;
            Close();
            return OpenResult::Unreadable;
        }
        // Whose file this is, before anything is written: a database of some other program is
        // moved aside exactly as it was found, never adopted or switched to our log mode.
        bool fresh = false;
        std::string foreign;
        if (const int src = CheckSchema(fresh, foreign); src != SQLITE_OK) return Fail(src, error);
        if (!foreign.empty()) {
            error = std::move(foreign);
            Close();
            return OpenResult::Foreign;
        }
        if (!fresh) {
            if (const int prc = PrepareStatements(); prc != SQLITE_OK) {
                if (IsUnreadableCode(prc)) {
                    Fail(prc, error);
                    return OpenResult::Foreign;
                }
                return Fail(prc, error);
            }
        }
        if (read_only_) {
            // Nothing may be written: no log mode, no table for a fresh file.
            if (fresh) {
                Close();
                return OpenResult::Ok;
            }
            return Load(path, values, error);
        }

        // WAL: a commit appends to the log and syncs it once, where a rollback journal needs
        // several syncs (journal, database, directory) per commit; on a phone's flash each sync
        // is a large share of a save. A crash mid-commit leaves a log tail without a commit
        // record, which recovery ignores, so what was saved before stays intact. WAL alone is
        // only consistent, not durable, under synchronous=NORMAL; FULL syncs the log at every
        // commit, so a save that returned is on disk.
        std::string mode;
        if (const int jrc = QueryText("PRAGMA journal_mode=WAL", mode); jrc != SQLITE_OK) {
            return Fail(jrc, error);
        }
        if (mode != "wal") {
            Log::Warning(fmt::format(
                "Prefs: store file '{}' cannot use a write-ahead log (journal mode '{}'); saves "
                "stay durable but are slower",
                path, mode));
        }
        // The store is a few dozen pages, so a log of a hundred pages keeps checkpoints cheap
        // and the log file small; once full, the log is rewritten from its start, and syncing
        // a rewrite of blocks the file already has costs half of syncing an append. The size
        // limit trims the log back after a save of unusually large values.
        if (const int src = Exec("PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=100; "
                                 "PRAGMA journal_size_limit=1048576");
            src != SQLITE_OK) {
            return Fail(src, error);
        }
        if (fresh) {
            if (const int crc = Exec(kCreateTable); crc != SQLITE_OK) return Fail(crc, error);
            if (const int prc = PrepareStatements(); prc != SQLITE_OK) return Fail(prc, error);
        }
        return Load(path, values, error);
    }

    // Writes the pending keys (after deleting every row when `clear_all`) in one transaction.
    bool Write(const ValueMap& values, const KeySet& pending, bool clear_all, std::string& error) {
        if (read_only_ || begin_ == nullptr) {
            error = "the store file is read-only";
            return false;
        }
        int rc = Step(begin_);
        if (rc == SQLITE_OK && clear_all) rc = Step(delete_all_);
        std::array<Row, kBatchRows> batch;
        std::size_t filled = 0;
        for (auto it = pending.begin(); rc == SQLITE_OK && it != pending.end(); ++it) {
            const std::string& key = *it;
            const auto found = values.find(key);
            if (found == values.end()) {
                BindText(delete_one_, 1, key);
                rc = Step(delete_one_);
                continue;
            }
            batch[filled++] = Row{&key, &found->second};
            if (filled == batch.size()) {
                rc = Upsert(upsert_batch_, batch.data(), filled);
                filled = 0;
            }
        }
        for (std::size_t i = 0; rc == SQLITE_OK && i < filled; ++i) {
            rc = Upsert(upsert_, &batch[i], 1);
        }
        if (rc == SQLITE_OK) rc = Step(commit_);
        if (rc == SQLITE_OK) return true;
        error = last_error_;
        if (sqlite3_get_autocommit(db_) == 0) Step(rollback_);
        return false;
    }

    void Close() {
        for (sqlite3_stmt** stmt : {&select_, &begin_, &commit_, &rollback_, &upsert_,
                                    &upsert_batch_, &delete_one_, &delete_all_}) {
            sqlite3_finalize(*stmt);
            *stmt = nullptr;
        }
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    [[nodiscard]] bool readOnly() const { return read_only_; }

private:
    enum class Access { ReadWrite, ReadOnlyImmutable };

    int Connect(const std::string& path, Access access) {
        int rc = SQLITE_OK;
        if (access == Access::ReadWrite) {
            rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        } else {
            // A URI names the file, so the characters a URI gives a meaning are escaped.
            std::string uri = "file:";
            for (const char c : path) {
                if (c == '%' || c == '?' || c == '#') {
                    uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
                } else {
                    uri += c;
                }
            }
            uri += "?immutable=1";
            rc = sqlite3_open_v2(uri.c_str(), &db_,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        }
        if (rc != SQLITE_OK) {
            NoteError();
            return rc;
        }
        sqlite3_extended_result_codes(db_, 1);
        // Another process's transaction (a second instance, a tool) is waited for, not failed.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // Up to the schema check nothing is written, so a file that turns out not to be a store
        // is moved aside exactly as it was found. That includes its log: closing would otherwise
        // copy the log into the damaged file and delete it.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return SQLITE_OK;
    }

    // Ours is a fresh database (no schema at all: a new file, or one whose table was never
    // created) or one with a table "prefs" of our three columns. Anything else gets a reason
    // in `foreign`. Other objects beside our table are tolerated: a tool may add an index, and
    // moving the file aside would take the player's values away.
    int CheckSchema(bool& fresh, std::string& foreign) {
        sqlite3_stmt* stmt = nullptr;
        int rc =
            sqlite3_prepare_v2(db_, "SELECT type, name FROM sqlite_schema", -1, &stmt, nullptr);
        int objects = 0;
        std::string prefs_type;
        while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            rc = SQLITE_OK;
            ++objects;
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            if (name != nullptr && std::string_view(name) == "prefs") {
                prefs_type = type != nullptr ? type : "?";
            }
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        if (rc != SQLITE_OK) NoteError();
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK) return rc;

        fresh = objects == 0;
        if (fresh) return SQLITE_OK;
        if (prefs_type.empty()) {
            foreign = "a database without a table 'prefs'";
            return SQLITE_OK;
        }
        if (prefs_type != "table") {
            foreign = fmt::format("'prefs' is a {}, not a table", prefs_type);
            return SQLITE_OK;
        }
        std::string columns;
        rc = QueryText(
            "SELECT group_concat(name, ',') FROM "
            "(SELECT name FROM pragma_table_info('prefs') ORDER BY cid)",
            columns);
        if (rc != SQLITE_OK) return rc;
        if (columns != "name,kind,value") {
            foreign = fmt::format("table 'prefs' has the columns ({})", columns);
        }
        return SQLITE_OK;
    }

    // A plain SQL error here means a table "prefs" of another shape: not our store.
    int PrepareStatements() {
        const struct {
            sqlite3_stmt** stmt;
            std::string sql;
        } statements[] = {
            {&select_, "SELECT name, kind, value FROM prefs"},
            {&begin_, "BEGIN IMMEDIATE"},
            {&commit_, "COMMIT"},
            {&rollback_, "ROLLBACK"},
            {&upsert_, UpsertSql(1)},
            {&upsert_batch_, UpsertSql(kBatchRows)},
            {&delete_one_, "DELETE FROM prefs WHERE name = ?1"},
            {&delete_all_, "DELETE FROM prefs"},
        };
        for (const auto& s : statements) {
            if (*s.stmt != nullptr) continue;
            const int rc = sqlite3_prepare_v3(db_, s.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                              s.stmt, nullptr);
            if (rc != SQLITE_OK) {
                NoteError();
                return rc == SQLITE_ERROR ? SQLITE_NOTADB : rc;
            }
        }
        return SQLITE_OK;
    }

    // Closes the connection and reports the last recorded SQLite message.
    OpenResult Fail(int rc, std::string& error) {
        error = last_error_.empty() ? sqlite3_errstr(rc) : last_error_;
        Close();
        return IsUnreadableCode(rc) ? OpenResult::Unreadable : OpenResult::Failed;
    }

    void NoteError() { last_error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"; }

    OpenResult Load(const std::string& path, ValueMap& values, std::string& error) {
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(select_)) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select_, 0));
            if (name == nullptr) continue;
            std::string key(name, static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)));
            if (std::optional<PrefValue> value = ReadValue(select_)) {
                values.insert_or_assign(std::move(key), std::move(*value));
            } else {
                Log::Warning(fmt::format(
                    "Prefs: key '{}' in store file '{}' has an unreadable value; it is ignored",
                    key, path));
            }
        }
        if (rc != SQLITE_DONE) NoteError();
        // Only needed once; finalizing it keeps no read cursor open on the file.
        sqlite3_finalize(select_);
        select_ = nullptr;
        if (rc != SQLITE_DONE) {
            values.clear();
            return Fail(rc, error);
        }
        // A good store folds its log back into the file when it closes.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return OpenResult::Ok;
    }

    int Exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) last_error_ = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return rc;
    }

    // Runs a one-row statement and returns its first column as text.
    int QueryText(const char* sql, std::string& out) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                out = text != nullptr ? text : "";
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK) NoteError();
        sqlite3_finalize(stmt);
        return rc;
    }

    // Steps a statement that returns no rows and makes it ready for the next use.
    int Step(sqlite3_stmt* stmt) {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) NoteError();
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // The text stays owned by the caller's map until the statement has been stepped and reset.
    static void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
        sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    struct Row {
        const std::string* key;
        const PrefValue* value;
    };

    int Upsert(sqlite3_stmt* stmt, const Row* rows, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int first = static_cast<int>(3 * i + 1);
            BindText(stmt, first, *rows[i].key);
            BindValue(stmt, first + 1, *rows[i].value);
        }
        return Step(stmt);
    }

    // Binds the kind at `index` and the value after it.
    static void BindValue(sqlite3_stmt* stmt, int index, const PrefValue& value) {
        if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(stmt, index, static_cast<int>(Kind::Int));
            sqlite3_bind_int(stmt, index + 1, *i);
        } else if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_int(stmt, index, static_cast<int>(Kind::Float));
            sqlite3_bind_double(stmt, index + 1, static_cast<double>(*f));
        } else {
            sqlite3_bind_int(stmt, index, static_cast<int>(Kind::String));
            BindText(stmt, index + 1, std::get<std::string>(value));
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* upsert_batch_ = nullptr;
    sqlite3_stmt* delete_one_ = nullptr;
    sqlite3_stmt* delete_all_ = nullptr;
    std::string last_error_;
    bool read_only_ = false;
};

// [SECTION] Moving an unreadable file aside

bool PathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Makes a rename or a newly created file in `folder` survive a power cut.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The log and lock files travel with the database: the log may hold its latest saves, and left
// at `path` it would be discarded or replayed by the fresh store.
constexpr const char* kSideSuffixes[] = {"-wal", "-shm", "-journal"};

bool MoveAside(const std::string& path, std::string& target, std::string& error) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path + ".corrupt-" + stamp;

    const auto taken = [](const std::string& candidate) {
        if (PathExists(candidate)) return true;
        for (const char* suffix : kSideSuffixes) {
            if (PathExists(candidate + suffix)) return true;
        }
        return false;
    };
    target = base;
    for (int n = 2; taken(target); ++n) target = fmt::format("{}-{}", base, n);

    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* suffix : kSideSuffixes) {
        const std::string side = path + suffix;
        if (!PathExists(side)) continue;
        fs::rename(side, target + suffix, ec);
        if (ec) {
            error = fmt::format("'{}': {}", side, ec.message());
            return false;
        }
    }
    SyncFolder(fs::path(path).parent_path());
    return true;
}

// [SECTION] The Prefs facade

struct Store {
    ValueMap values;
    KeySet pending;  // keys changed or deleted since the last save
    bool clear_pending = false;
    std::string path;
    std::unique_ptr<Database> db;  // null for an in-memory store

    void ResetToMemory() {
        db.reset();
        values.clear();
        pending.clear();
        clear_pending = false;
        path.clear();
    }
};

Store& TheStore() {
    static Store store;
    static const bool registered =
        StaticReset::Register(StaticReset::Layer::EngineIo, [] { TheStore().ResetToMemory(); });
    (void)registered;
    return store;
}

// A change, told to the run journal as the value's type letter and text.
void Journal(std::string_view key, const PrefValue* value) {
    RunJournal* journal = RunJournal::installed();
    if (journal == nullptr) return;
    if (value == nullptr) {
        journal->PrefChanged(key, {}, true);
    } else if (const int* i = std::get_if<int>(value)) {
        journal->PrefChanged(key, "i" + std::to_string(*i), false);
    } else if (const float* f = std::get_if<float>(value)) {
        journal->PrefChanged(key, "f" + std::to_string(std::bit_cast<std::uint32_t>(*f)), false);
    } else {
        journal->PrefChanged(key, "s" + std::get<std::string>(*value), false);
    }
}

void Set(std::string_view key, PrefValue value) {
    Journal(key, &value);
    Store& s = TheStore();
    if (const auto it = s.values.find(key); it != s.values.end()) {
        // An unchanged value costs the next save nothing.
        if (SameValue(it->second, value)) return;
        it->second = std::move(value);
    } else {
        s.values.emplace(std::string(key), std::move(value));
    }
    if (!s.pending.contains(key)) s.pending.emplace(key);
}

const PrefValue* Find(std::string_view key) {
    const Store& s = TheStore();
    const auto it = s.values.find(key);
    return it == s.values.end() ? nullptr : &it->second;
}

// Saves and closes whatever is open and leaves an empty in-memory store.
bool CloseCurrent() {
    Store& s = TheStore();
    bool saved = true;
    if (s.db != nullptr && !Prefs::Save()) {
        saved = false;
        Log::Error(fmt::format("Prefs: closing store file '{}' without its last changes", s.path));
    }
    s.ResetToMemory();
    return saved;
}

}  // namespace

void Prefs::SetInt(std::string_view key, int value) { Set(key, value); }
void Prefs::SetFloat(std::string_view key, float value) { Set(key, value); }
void Prefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

int Prefs::GetInt(std::string_view key, int def) {
    const PrefValue* v = Find(key);
    const int* i = v != nullptr ? std::get_if<int>(v) : nullptr;
    return i != nullptr ? *i : def;
}

float Prefs::GetFloat(std::string_view key, float def) {
    const PrefValue* v = Find(key);
    const float* f = v != nullptr ? std::get_if<float>(v) : nullptr;
    return f != nullptr ? *f : def;
}

std::string Prefs::GetString(std::string_view key, std::string def) {
    const PrefValue* v = Find(key);
    const std::string* text = v != nullptr ? std::get_if<std::string>(v) : nullptr;
    return text != nullptr ? *text : def;
}

std::optional<PrefValue> Prefs::GetValue(std::string_view key) {
    const PrefValue* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return *v;
}

bool Prefs::HasKey(std::string_view key) { return Find(key) != nullptr; }

std::vector<std::pair<std::string, PrefValue>> Prefs::All() {
    const Store& s = TheStore();
    std::vector<std::pair<std::string, PrefValue>> all(s.values.begin(), s.values.end());
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

void Prefs::DeleteKey(std::string_view key) {
    Store& s = TheStore();
    const auto it = s.values.find(key);
    if (it == s.values.end()) return;
    s.values.erase(it);
    if (!s.pending.contains(key)) s.pending.emplace(key);
    Journal(key, nullptr);
}

void Prefs::DeleteAll() {
    Journal({}, nullptr);
    Store& s = TheStore();
    s.values.clear();
    s.pending.clear();
    s.clear_pending = true;
}

bool Prefs::Save() {
    Store& s = TheStore();
    if (s.pending.empty() && !s.clear_pending) return true;
    if (s.db == nullptr) {
        s.pending.clear();
        s.clear_pending = false;
        return true;
    }
    std::string error;
    if (!s.db->Write(s.values, s.pending, s.clear_pending, error)) {
        Log::Error(fmt::format(
            "Prefs: saving {} changed keys{} to '{}' failed: {}; they stay unsaved and the next "
            "save retries",
            s.pending.size(), s.clear_pending ? " and a delete of all keys" : "", s.path, error));
        return false;
    }
    s.pending.clear();
    s.clear_pending = false;
    return true;
}

bool Prefs::HasUnsavedChanges() {
    const Store& s = TheStore();
    return !s.pending.empty() || s.clear_pending;
}

bool Prefs::OpenFile(const std::string& path) {
    CloseCurrent();
    if (path.empty()) {
        Log::Error("Prefs: OpenFile was given an empty path; the store is in memory only");
        return false;
    }
    const fs::path file(path);
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) {
        Log::Error(
            fmt::format("Prefs: cannot create the folder of store file '{}': {}; the "
                        "store is in memory only",
                        path, ec.message()));
        return false;
    }

    bool created = !PathExists(file);
    auto db = std::make_unique<Database>();
    ValueMap values;
    std::string error;
    OpenResult result = db->Open(path, values, error);
    if (result == OpenResult::Unreadable || result == OpenResult::Foreign) {
        const char* what =
            result == OpenResult::Foreign ? "a preference store" : "a readable database";
        std::string aside;
        std::string move_error;
        if (!MoveAside(path, aside, move_error)) {
            Log::Error(fmt::format(
                "Prefs: store file '{}' is not {} ({}) and could not be moved aside ({}); the "
                "store is in memory only",
                path, what, error, move_error));
            return false;
        }
        Log::Warning(fmt::format(
            "Prefs: store file '{}' is not {} ({}); it was moved unchanged to '{}' and an empty "
            "store replaces it",
            path, what, error, aside));
        values.clear();
        created = true;
        result = db->Open(path, values, error);
    }
    if (result != OpenResult::Ok) {
        Log::Error(fmt::format(
            "Prefs: cannot open store file '{}': {}; the store is in memory only", path, error));
        return false;
    }
    if (created) SyncFolder(file.parent_path());
    if (db->readOnly()) {
        Log::Warning(fmt::format(
            "Prefs: store file '{}' is read-only: its {} values are loaded, but saves will fail",
            path, values.size()));
    }

    Store& s = TheStore();
    s.values = std::move(values);
    s.db = std::move(db);
    s.path = path;
    return true;
}

void Prefs::OpenInMemory() { CloseCurrent(); }

bool Prefs::Close() { return CloseCurrent(); }

std::string Prefs::FilePath() { return TheStore().path; }

}  // namespace engine
