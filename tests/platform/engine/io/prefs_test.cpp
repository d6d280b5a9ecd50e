/*
 * Drives the process-wide Prefs store against real SQLite files and checks what survives saving,
 * closing, crashing and damage. A test usually opens a path in its own temporary folder, writes
 * through the typed setters, then closes and reopens so that its checks read the disk rather than
 * memory. A second SQLite connection plays an outside program that edits or inspects the same
 * file. Forked children do what the test process cannot do to itself: die by SIGKILL, hit a file
 * size limit, hold a lock or give up root; they report through exit codes, because a gtest failure
 * inside a child would not reach the parent.
 */
#include "engine/io/prefs.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/static_reset.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;
using engine::Prefs;
using engine::PrefValue;

// A second connection to the store file, standing in for an outside tool.
class Tool {
public:
    // sqlite3_open normally hands back a handle even when it fails, so the message can be read
    // from it and the destructor closes it in both cases.
    explicit Tool(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
    }
    ~Tool() { sqlite3_close(db_); }
    // A copy would hold the same handle, and both destructors would close it.
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // Runs all statements in the string in order, so one call can create a table and fill it.
    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message != nullptr ? message : "?");
        }
        // The message is allocated by SQLite on failure and stays null on success; sqlite3_free
        // accepts null, so no test is needed.
        sqlite3_free(message);
    }
    // The first column of the first row, as text ("" when there is no row).
    std::string Query(const std::string& sql) {
        // Takes a single step. Numbers come back as decimal text, which is why callers compare
        // with "0" or "100", and an SQL NULL ends as "" just like a missing row.
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
        } else if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            // The text belongs to the statement, so it is copied before the finalize below
            // releases it.
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        // Runs on the failure path too, where stmt is null and the call does nothing. A statement
        // left open would keep sqlite3_close from closing the connection.
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// A file that cannot be opened reads as an empty string instead of failing, so a caller that
// builds on the bytes has to check them first.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating means a shorter replacement leaves no tail of the old file, and the stream closes on
// return, so the bytes are written out before anything opens the path.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lists the databases that were moved aside for this store: for prefs.db, the neighbours whose
// names start with "prefs.db.corrupt-". The parent folder must exist, or the directory iterator
// throws.
std::vector<fs::path> AsideFiles(const fs::path& store) {
    std::vector<fs::path> found;
    const std::string prefix = store.filename().string() + ".corrupt-";
    for (const auto& entry : fs::directory_iterator(store.parent_path())) {
        const std::string name = entry.path().filename().string();
        // The moved database itself, not its side files.
        if (name.starts_with(prefix) && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            found.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting by name lets callers rely on the index.
    std::sort(found.begin(), found.end());
    return found;
}

// Compares floats by representation. With ==, a NaN would differ from itself and -0.0f would equal
// 0.0f, so neither could be checked for an exact round trip.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The store holds `expected` under `key`: GetValue, HasKey and every typed getter agree, and a
// getter of another type gives its default.
void ExpectStored(std::string_view key, const std::optional<PrefValue>& expected) {
    const std::optional<PrefValue> got = Prefs::GetValue(key);
    // A mismatch has to stop here, because the index check below dereferences want whenever got
    // holds a value. The assertion leaves only this helper; the calling test goes on with its next
    // key.
    ASSERT_EQ(got.has_value(), expected.has_value());
    EXPECT_EQ(Prefs::HasKey(key), expected.has_value());
    // At most one of i, f and s ends up non-null. For an expected int 5, i points at it while f
    // and s are null, so GetInt must give 5, GetFloat its default 9.5 and GetString "def".
    const PrefValue* want = expected ? &*expected : nullptr;
    const int* i = want != nullptr ? std::get_if<int>(want) : nullptr;
    const float* f = want != nullptr ? std::get_if<float>(want) : nullptr;
    const std::string* s = want != nullptr ? std::get_if<std::string>(want) : nullptr;
    if (got) {
        // The index is the stored type, so an int 2 and a float 2.0 count as different.
        EXPECT_EQ(got->index(), want->index());
    }
    // No test that uses this helper stores -7, 9.5 or "def", so a returned default cannot be
    // mistaken for a stored value.
    EXPECT_EQ(Prefs::GetInt(key, -7), i != nullptr ? *i : -7);
    EXPECT_EQ(Bits(Prefs::GetFloat(key, 9.5f)), Bits(f != nullptr ? *f : 9.5f));
    EXPECT_EQ(Prefs::GetString(key, "def"), s != nullptr ? *s : "def");
    // The declared defaults.
    if (i == nullptr) {
        EXPECT_EQ(Prefs::GetInt(key), 0);
    }
    if (f == nullptr) {
        EXPECT_EQ(Bits(Prefs::GetFloat(key)), Bits(0.0f));
    }
    if (s == nullptr) {
        EXPECT_EQ(Prefs::GetString(key), "");
    }
}

class PrefsTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        std::string pattern = ::testing::TempDir() + "brumo-prefs-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
        // holds the real folder name afterwards. If this fails, gtest skips the test body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "prefs.db").string();
    }
    void TearDown() override {
        LogFixture::TearDown();  // closes the store before its folder goes
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not break the teardown.
        fs::remove_all(dir_, ec);
    }
    // Closes and opens the file again, so what follows reads what is on disk.
    void Reopen() {
        // Close writes pending changes, so its result is asserted too: a failed write would
        // otherwise show up later as a puzzling missing value.
        ASSERT_TRUE(Prefs::Close());
        ASSERT_TRUE(Prefs::OpenFile(path_));
    }
    // Looks at the type alone, for checks that no message of a kind was logged, or that one was,
    // whatever it says.
    bool LoggedAny(LogType type) const {
        const auto entries = log_->Entries();
        return std::any_of(entries.begin(), entries.end(),
                           [type](const engine::LogEntry& e) { return e.type == type; });
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(PrefsTest, TypeRulesHoldAndValuesReopenEqual) {
    // Serves both as a value and as a key below, to show that text reaches SQLite as data and not
    // as part of a statement.
    const std::string sql = "'); DROP TABLE prefs; --";
    // The explicit length keeps the NUL after "a". The literal spells eleven bytes, so the twelfth
    // is its own terminator and the value also ends in a NUL; handling it as a C string anywhere
    // would cut it down to "a".
    const std::string binary("a\0b \xC3\xBC \xF0\x9F\x8E\x88", 12);
    // One key with the calls that write it and the value it must hold afterwards; nullopt means
    // the key must be absent.
    struct Row {
        std::string key;
        std::function<void(const std::string&)> write;
        std::optional<PrefValue> expected;
    };
    const Row rows[] = {
        {"int", [](auto& k) { Prefs::SetInt(k, 5); }, 5},
        {"int min", [](auto& k) { Prefs::SetInt(k, INT_MIN); }, INT_MIN},
        {"int max", [](auto& k) { Prefs::SetInt(k, INT_MAX); }, INT_MAX},
        {"float", [](auto& k) { Prefs::SetFloat(k, 0.5f); }, 0.5f},
        {"float 0.1", [](auto& k) { Prefs::SetFloat(k, 0.1f); }, 0.1f},
        {"float -0", [](auto& k) { Prefs::SetFloat(k, -0.0f); }, -0.0f},
        {"float integral", [](auto& k) { Prefs::SetFloat(k, 3.0f); }, 3.0f},
        {"float infinity",
         [](auto& k) { Prefs::SetFloat(k, -std::numeric_limits<float>::infinity()); },
         -std::numeric_limits<float>::infinity()},
        {"float NaN", [](auto& k) { Prefs::SetFloat(k, std::numeric_limits<float>::quiet_NaN()); },
         std::numeric_limits<float>::quiet_NaN()},
        {"float subnormal",
         [](auto& k) { Prefs::SetFloat(k, std::numeric_limits<float>::denorm_min()); },
         std::numeric_limits<float>::denorm_min()},
        {"string", [](auto& k) { Prefs::SetString(k, "TEXT"); }, std::string("TEXT")},
        {"string empty", [](auto& k) { Prefs::SetString(k, ""); }, std::string()},
        {"string with NUL and UTF-8", [&](auto& k) { Prefs::SetString(k, binary); }, binary},
        {"string of SQL", [&](auto& k) { Prefs::SetString(k, sql); }, sql},
        {sql, [](auto& k) { Prefs::SetInt(k, 1); }, 1},
        {"", [](auto& k) { Prefs::SetInt(k, 2); }, 2},
        {"int then string",
         [](auto& k) {
             // The final string looks like a number, so a store that judged the type by content
             // would hand back an int.
             Prefs::SetInt(k, 1);
             Prefs::SetString(k, "1");
         },
         std::string("1")},
        {"string then float",
         [](auto& k) {
             Prefs::SetString(k, "x");
             Prefs::SetFloat(k, 2.0f);
         },
         2.0f},
        {"float then int",
         [](auto& k) {
             // 2.0 and 2 are equal as numbers, yet the second call must still change the stored
             // type.
             Prefs::SetFloat(k, 2.0f);
             Prefs::SetInt(k, 2);
         },
         2},
        {"set then deleted",
         [](auto& k) {
             Prefs::SetInt(k, 1);
             Prefs::DeleteKey(k);
         },
         std::nullopt},
        {"deleted then set",
         [](auto& k) {
             // The later set has to win over the delete that is still waiting to be saved.
             Prefs::SetInt(k, 1);
             Prefs::DeleteKey(k);
             Prefs::SetFloat(k, 1.5f);
         },
         1.5f},
        {"never set", [](auto&) {}, std::nullopt},
    };

    ASSERT_TRUE(Prefs::OpenFile(path_));
    // All rows are written before the first check, so a key that disturbs another one is noticed.
    for (const Row& row : rows) row.write(row.key);
    for (const Row& row : rows) {
        SCOPED_TRACE("in memory: " + row.key);
        ExpectStored(row.key, row.expected);
    }
    ASSERT_TRUE(Prefs::Save());
    Reopen();
    // The first pass ran before any save, this one after the file was closed and opened, so a type
    // or a bit lost on disk shows up here.
    for (const Row& row : rows) {
        SCOPED_TRACE("reopened: " + row.key);
        ExpectStored(row.key, row.expected);
    }
    // Odd values such as NaN, NUL bytes and the empty key are ordinary data and must not cause a
    // log entry.
    EXPECT_TRUE(log_->Entries().empty());
}

// Enough keys that a save writes them in several statements, with a remainder.
TEST_F(PrefsTest, LargeSavesReopenEqual) {
    // Cycles through the three types by key number, and the round changes each value: in round 1,
    // key 4 gives 4.25, key 5 gives "text 6" and key 6 gives 7.
    const auto value_of = [](int i, int round) -> PrefValue {
        switch (i % 3) {
            case 0:
                return i + round;
            case 1:
                return static_cast<float>(i) + 0.25f * static_cast<float>(round);
            default:
                return "text " + std::to_string(i + round);
        }
    };
    // A variant holds one alternative, so exactly one of the three setters runs.
    const auto set = [](const std::string& key, const PrefValue& v) {
        if (const int* i = std::get_if<int>(&v)) Prefs::SetInt(key, *i);
        if (const float* f = std::get_if<float>(&v)) Prefs::SetFloat(key, *f);
        if (const auto* s = std::get_if<std::string>(&v)) Prefs::SetString(key, *s);
    };
    const int count = 150;
    ASSERT_TRUE(Prefs::OpenFile(path_));
    for (int i = 0; i < count; ++i) set("Key" + std::to_string(i), value_of(i, 0));
    ASSERT_TRUE(Prefs::Save());
    // Change every other key, delete every seventh.
    for (int i = 0; i < count; i += 2) set("Key" + std::to_string(i), value_of(i, 1));
    // Runs after the changes, so a key in both sets, such as Key14, ends up deleted.
    for (int i = 0; i < count; i += 7) Prefs::DeleteKey("Key" + std::to_string(i));
    // There is no Save before this: the Close inside Reopen has to write both the changes and the
    // deletes.
    Reopen();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::optional<PrefValue> expected;
        // Key7 is gone, Key8 was changed and holds "text 9", and Key9 still holds its first value,
        // 9.
        if (i % 7 != 0) expected = value_of(i, i % 2 == 0 ? 1 : 0);
        ExpectStored("Key" + std::to_string(i), expected);
    }
}

TEST_F(PrefsTest, DeletesReachTheFile) {
    ASSERT_TRUE(Prefs::OpenFile(path_));
    Prefs::SetInt("GameScore", 10);
    Prefs::SetInt("LevelStar3", 3);
    Prefs::SetString("Name", "Kit");
    ASSERT_TRUE(Prefs::Save());

    Prefs::DeleteKey("GameScore");
    // Deleting a key that does not exist is allowed and must not disturb the pending changes
    // around it.
    Prefs::DeleteKey("NeverThere");
    Prefs::SetInt("LevelStar3", 2);
    EXPECT_FALSE(Prefs::HasKey("GameScore"));
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("GameScore"));
    EXPECT_EQ(Prefs::GetInt("LevelStar3"), 2);
    EXPECT_EQ(Prefs::GetString("Name"), "Kit");

    // Keys set after a DeleteAll survive it; everything before it goes.
    Prefs::DeleteAll();
    // The keys must look gone at once, before any save has touched the file.
    EXPECT_FALSE(Prefs::HasKey("Name"));
    Prefs::SetInt("CurrentCharacter", 1);
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("LevelStar3"));
    EXPECT_FALSE(Prefs::HasKey("Name"));
    EXPECT_EQ(Prefs::GetInt("CurrentCharacter"), 1);

    // Unlike the round above, no set follows this DeleteAll, so the save has nothing but the
    // clearing itself to write.
    Prefs::DeleteAll();
    ASSERT_TRUE(Prefs::Save());
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("CurrentCharacter"));
    Tool tool(path_);
    // Counted over a separate connection, so the answer comes from the file and not from what
    // Prefs remembers.
    EXPECT_EQ(tool.Query("SELECT count(*) FROM prefs"), "0");
}

TEST_F(PrefsTest, SaveWritesOnlyPendingKeys) {
    ASSERT_TRUE(Prefs::OpenFile(path_));
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    ASSERT_TRUE(Prefs::Save());

    // A row changed behind the store's back shows whether a save rewrites keys it did not change.
    Tool tool(path_);
    tool.Exec("UPDATE prefs SET value = 100 WHERE name = 'a'");
    // data_version changes when some other connection commits, not for commits of the connection
    // that asks. Read after the tool's own UPDATE, it can differ later only because of a commit
    // from elsewhere, here from Prefs.
    const std::string version = tool.Query("PRAGMA data_version");

    // Prefs still holds 1 from its own save although the row now says 100, so this set changes
    // nothing and leaves nothing pending.
    Prefs::SetInt("a", 1);  // the value it already holds
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    ASSERT_TRUE(Prefs::Save());
    EXPECT_EQ(tool.Query("PRAGMA data_version"), version)
        << "a save with nothing to write committed";

    Prefs::SetInt("b", 3);
    EXPECT_TRUE(Prefs::HasUnsavedChanges());
    ASSERT_TRUE(Prefs::Save());
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    EXPECT_NE(tool.Query("PRAGMA data_version"), version);
    // Still 100: the save wrote b alone. Rewriting all keys would have put the 1 back.
    EXPECT_EQ(tool.Query("SELECT value FROM prefs WHERE name = 'a'"), "100");
    EXPECT_EQ(tool.Query("SELECT value FROM prefs WHERE name = 'b'"), "3");
}

TEST_F(PrefsTest, SavedValuesSurviveSigkillAndUnsavedOnesDoNot) {
    // Forks before the parent opens the store, since an SQLite connection must not be carried
    // across a fork.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // _exit skips exit handlers and the fixture's teardown, so the child cannot delete the
        // folder the parent is about to read. A distinct code per step tells the parent where it
        // stopped.
        if (!Prefs::OpenFile(path_)) _exit(2);
        Prefs::SetInt("GameScore", 1);
        Prefs::SetInt("LevelStar3", 3);
        Prefs::SetString("Name", "Kit");
        if (!Prefs::Save()) _exit(3);
        // The second save covers an update and a delete of rows already on disk; the three sets
        // after it stay unsaved.
        Prefs::SetInt("GameScore", 2);
        Prefs::DeleteKey("LevelStar3");
        if (!Prefs::Save()) _exit(4);
        Prefs::SetInt("GameScore", 3);
        Prefs::SetString("Name", "Lost");
        Prefs::SetInt("Unsaved", 1);
        // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to save the
        // last changes.
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    ASSERT_TRUE(Prefs::OpenFile(path_));
    // GameScore comes from the second save, while Name below was last saved by the first.
    EXPECT_EQ(Prefs::GetInt("GameScore"), 2);
    EXPECT_FALSE(Prefs::HasKey("LevelStar3"));
    EXPECT_EQ(Prefs::GetString("Name"), "Kit");
    EXPECT_FALSE(Prefs::HasKey("Unsaved"));
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(PrefsTest, FailingSaveKeepsChangesPendingAndRetries) {
    // The disk runs out in a child: a file size limit makes the save's writes fail for real.
    const std::string big(256 * 1024, 'x');
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Writing past the size limit raises SIGXFSZ, which kills the process by default. Once
        // ignored, the write fails with an error that SQLite can report.
        signal(SIGXFSZ, SIG_IGN);
        if (!Prefs::OpenFile(path_)) _exit(2);
        Prefs::SetInt("GameScore", 1);
        // This save must come before the limit, so that the files exist and their sizes can be
        // measured.
        if (!Prefs::Save()) _exit(3);
        std::error_code ec;
        const auto size = [&](const std::string& p) {
            // The write-ahead log may not exist, and a missing file counts as 0.
            return fs::exists(p) ? fs::file_size(p, ec) : 0;
        };
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered; an ordinary process may raise it again up to the hard
        // limit.
        const rlim_t unlimited = limit.rlim_cur;
        // The limit applies to each file separately, so the larger size is used: rewriting
        // existing bytes still works, but growing past that size fails, as the 262,144 bytes of
        // big require.
        limit.rlim_cur = std::max(size(path_), size(path_ + "-wal"));
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);

        // The small change shares a save with the one that cannot fit, so both must stay pending,
        // not just the large one.
        Prefs::SetInt("GameScore", 2);
        Prefs::SetString("Big", big);
        if (Prefs::Save()) _exit(5);
        if (!log_->Contains(LogType::Error, path_)) _exit(6);
        if (!Prefs::HasUnsavedChanges()) _exit(7);
        // A failed save must not roll memory back: the getters still give the new values.
        if (Prefs::GetInt("GameScore") != 2 || Prefs::GetString("Big") != big) _exit(8);

        limit.rlim_cur = unlimited;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(9);
        if (!Prefs::Save()) _exit(10);
        if (Prefs::HasUnsavedChanges()) _exit(11);
        // Leaves without Close, so what the parent reads next was written by the retried save.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "see the step numbers in the child";

    ASSERT_TRUE(Prefs::OpenFile(path_));
    EXPECT_EQ(Prefs::GetInt("GameScore"), 2);
    EXPECT_EQ(Prefs::GetString("Big"), big);
}

TEST_F(PrefsTest, UnreadableFileIsMovedAsideAndReplaced) {
    // A real store of some size, to cut short.
    const fs::path good = dir_ / "good.db";
    ASSERT_TRUE(Prefs::OpenFile(good.string()));
    // 400 values of 100 bytes make at least 40,000 bytes, enough to pass the 32,768 asserted below
    // and to put real data behind the first page.
    for (int i = 0; i < 400; ++i) {
        Prefs::SetString("LevelStar" + std::to_string(i),
                         std::string(100, static_cast<char>('a' + i % 26)));
    }
    ASSERT_TRUE(Prefs::Close());
    // Read after Close, because closing the last connection moves what is in the write-ahead log
    // into the main file.
    const std::string store = ReadBytes(good);
    ASSERT_GT(store.size(), 8u * 4096u);

    std::string garbage;
    // Fixed arithmetic, so the bytes are the same on each run. They start with 13 and 151, not
    // with the text that opens an SQLite file.
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919 + 13) % 251);
    int other_number = 0;
    const auto OtherDatabase = [&](const std::string& sql) {
        // A new number per call gives each script an empty database; CREATE TABLE would fail on
        // one that already has the table.
        const fs::path other = dir_ / ("other" + std::to_string(++other_number) + ".db");
        {
            // The inner scope closes the connection before the file is read back.
            Tool tool(other.string());
            tool.Exec(sql);
        }
        return ReadBytes(other);
    };

    // The bytes come from a function so that they are built inside the loop, under the trace that
    // names the row.
    struct Row {
        const char* name;
        std::function<std::string()> bytes;
    };
    const Row rows[] = {
        {"garbage bytes", [&] { return garbage; }},
        {"text", [] { return std::string("GameScore=10\nLevelStar3=3\n"); }},
        {"store cut to half", [&] { return store.substr(0, store.size() / 2); }},
        {"store cut inside its header", [&] { return store.substr(0, 60); }},
        {"store with a damaged page",
         [&] {
             std::string damaged = store;
             // With 4096-byte pages this hits the second page. The header on the first page stays
             // whole, so the file still looks like a database until the damaged page is read.
             std::fill_n(damaged.begin() + 4096 + 10, 200, '\xff');
             return damaged;
         }},
        {"database of another program",
         [&] {
             // The table has the right name but other columns, so the name alone must not be
             // enough to accept the file.
             return OtherDatabase("CREATE TABLE prefs(x INTEGER); INSERT INTO prefs VALUES(1)");
         }},
        // Never adopted: no table of ours is added and the file keeps its journal mode.
        {"database without our table",
         [&] {
             return OtherDatabase(
                 "CREATE TABLE scores(name, points); INSERT INTO scores VALUES('a', 1)");
         }},
        {"database whose 'prefs' is a view",
         [&] {
             // The view offers the columns name, kind and value and even a plausible LevelStar0
             // row, so its contents alone would pass for a store.
             return OtherDatabase(
                 "CREATE TABLE t(name TEXT PRIMARY KEY, kind INTEGER, value); "
                 "INSERT INTO t VALUES('LevelStar0', 0, 3); CREATE VIEW prefs AS SELECT * FROM t");
         }},
    };
    int case_number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder per case keeps AsideFiles from finding what earlier cases moved.
        const fs::path folder = dir_ / std::to_string(++case_number);
        fs::create_directories(folder);
        const std::string path = (folder / "prefs.db").string();
        const std::string bytes = row.bytes();
        WriteBytes(path, bytes);
        log_->Clear();

        ASSERT_TRUE(Prefs::OpenFile(path));
        // Replacing a bad file is handled, so it is told once as a warning that names the path,
        // and not as an error.
        EXPECT_EQ(log_->Count(LogType::Warning, path), 1u);
        EXPECT_FALSE(LoggedAny(LogType::Error));
        const auto aside = AsideFiles(path);
        ASSERT_EQ(aside.size(), 1u);
        // Compared inside EXPECT_TRUE, so a mismatch does not print kilobytes of binary.
        EXPECT_TRUE(ReadBytes(aside[0]) == bytes) << "the moved file was changed";
        // The complete store and the view both contain LevelStar0; nothing may be salvaged from
        // them into the new store.
        EXPECT_FALSE(Prefs::HasKey("LevelStar0"));

        Prefs::SetInt("GameScore", 7);
        EXPECT_TRUE(Prefs::Save());
        ASSERT_TRUE(Prefs::Close());
        // Drops the warning from the first open, so the empty log below proves that the
        // replacement opens without complaint.
        log_->Clear();
        ASSERT_TRUE(Prefs::OpenFile(path));
        EXPECT_EQ(Prefs::GetInt("GameScore"), 7);
        EXPECT_TRUE(log_->Entries().empty());
        ASSERT_TRUE(Prefs::Close());
    }

    // A second bad file at the same path, within the same second, gets its own name.
    const std::string path = (dir_ / "1" / "prefs.db").string();
    // Folder 1 belongs to the garbage row, whose moved file is still there. It must stay first
    // with its bytes intact, and the new one must not overwrite it.
    WriteBytes(path, "still not a database, but different");
    ASSERT_TRUE(Prefs::OpenFile(path));
    const auto aside = AsideFiles(path);
    ASSERT_EQ(aside.size(), 2u);
    EXPECT_TRUE(ReadBytes(aside[0]) == garbage);
    EXPECT_EQ(ReadBytes(aside[1]), "still not a database, but different");
    ASSERT_TRUE(Prefs::Close());

    // A damaged file whose write-ahead log survived: the log goes aside with it, kept whole,
    // and none of it leaks into the fresh store.
    ASSERT_TRUE(Prefs::OpenFile(good.string()));
    Prefs::SetInt("FromTheLog", 1);
    ASSERT_TRUE(Prefs::Save());
    // Read while the store is open, because closing the last connection folds the log into the
    // database and removes it.
    const std::string log_bytes = ReadBytes(good.string() + "-wal");
    ASSERT_FALSE(log_bytes.empty());
    ASSERT_TRUE(Prefs::Close());
    const std::string with_log = (dir_ / "with_log.db").string();
    WriteBytes(with_log, garbage);
    WriteBytes(with_log + "-wal", log_bytes);
    ASSERT_TRUE(Prefs::OpenFile(with_log));
    EXPECT_FALSE(Prefs::HasKey("FromTheLog"));
    const auto moved = AsideFiles(with_log);
    ASSERT_EQ(moved.size(), 1u);
    // SQLite pairs a log with its database by name, so the log has to carry the moved file's full
    // name plus "-wal".
    EXPECT_TRUE(ReadBytes(moved[0].string() + "-wal") == log_bytes);
}

TEST_F(PrefsTest, UnreadableRowsAreSkippedWithAWarning) {
    ASSERT_TRUE(Prefs::OpenFile(path_));
    Prefs::SetInt("Good", 5);
    ASSERT_TRUE(Prefs::Close());
    {
        // The rows are added between Close and OpenFile, so that the store meets them while
        // loading.
        Tool tool(path_);
        // Each row breaks one rule: a kind that is unknown or not a number, or a value that does
        // not fit its kind. 1099511627776 is 2 to the 40th and exceeds INT_MAX, 1e300 exceeds the
        // largest float of about 3.4e38, and 1.5 is not a whole number.
        tool.Exec(
            "INSERT INTO prefs VALUES('UnknownKind', 9, 1), ('IntAsText', 0, 'x'), "
            "('IntTooBig', 0, 1099511627776), ('StringAsBlob', 2, X'00'), "
            "('FloatTooBig', 1, 1e300), ('KindAsText', 'int', 1), ('IntAsFloat', 0, 1.5)");
    }
    const char* bad[] = {"UnknownKind", "IntAsText",  "IntTooBig", "StringAsBlob",
                         "FloatTooBig", "KindAsText", "IntAsFloat"};

    ASSERT_TRUE(Prefs::OpenFile(path_));
    EXPECT_EQ(Prefs::GetInt("Good"), 5);
    for (const char* key : bad) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Prefs::HasKey(key));
        // Exactly one warning per bad row, naming its key in quotes.
        EXPECT_EQ(log_->Count(LogType::Warning, std::string("'") + key + "'"), 1u);
    }
    // Writing the key replaces the unreadable row.
    Prefs::SetInt("IntAsText", 3);
    // Reading after a reopen shows that the row was replaced on disk and not merely hidden in
    // memory.
    Reopen();
    EXPECT_EQ(Prefs::GetInt("IntAsText"), 3);
}

TEST_F(PrefsTest, UnusablePathLeavesAWorkingMemoryStore) {
    WriteBytes(dir_ / "file", "a plain file");
    fs::create_directories(dir_ / "folder");
    // untouched is what already stands at or above the path and must survive the failed open; it
    // is empty when there is nothing to check.
    struct Row {
        const char* name;
        std::string path;
        fs::path untouched;
    };
    const Row rows[] = {
        {"parent is a file", (dir_ / "file" / "prefs.db").string(), dir_ / "file"},
        {"path is a folder", (dir_ / "folder").string(), dir_ / "folder"},
        {"empty path", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log_->Clear();
        EXPECT_FALSE(Prefs::OpenFile(row.path));
        // With an empty path the text searched for would be just two quotes, which must not
        // appear; the next check still demands an error for that row.
        EXPECT_EQ(log_->Count(LogType::Error, "'" + row.path + "'"), row.path.empty() ? 0u : 1u);
        EXPECT_TRUE(LoggedAny(LogType::Error));
        // A warning would mean a file was moved aside, and an unusable path gives no reason for
        // that.
        EXPECT_FALSE(LoggedAny(LogType::Warning));
        if (!row.untouched.empty()) {
            EXPECT_TRUE(fs::exists(row.untouched));
            EXPECT_TRUE(AsideFiles(row.untouched).empty());
        }
        // An empty FilePath marks a store without a file. It still takes values, and Save reports
        // success since there is nowhere to write.
        EXPECT_EQ(Prefs::FilePath(), "");
        Prefs::SetInt("GameScore", 4);
        EXPECT_EQ(Prefs::GetInt("GameScore"), 4);
        EXPECT_TRUE(Prefs::Save());
    }
}

TEST_F(PrefsTest, ClosingAndSwitchingFilesSave) {
    // Neither "a" nor "b" exists yet, so OpenFile has to create the folders.
    const std::string nested = (dir_ / "a" / "b" / "prefs.db").string();
    ASSERT_TRUE(Prefs::OpenFile(nested));
    EXPECT_EQ(Prefs::FilePath(), nested);
    Prefs::SetInt("GameScore", 7);
    EXPECT_TRUE(Prefs::Close());
    EXPECT_EQ(Prefs::FilePath(), "");
    EXPECT_FALSE(Prefs::HasKey("GameScore"));

    // Opening another file saves the one that was open.
    ASSERT_TRUE(Prefs::OpenFile(nested));
    EXPECT_EQ(Prefs::GetInt("GameScore"), 7);
    Prefs::SetInt("GameScore", 8);
    ASSERT_TRUE(Prefs::OpenFile(path_));
    EXPECT_FALSE(Prefs::HasKey("GameScore"));
    // Switching to memory must let go of path_ in the same way as switching to another file.
    Prefs::OpenInMemory();
    EXPECT_EQ(Prefs::FilePath(), "");
    ASSERT_TRUE(Prefs::OpenFile(nested));
    EXPECT_EQ(Prefs::GetInt("GameScore"), 8);
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(PrefsTest, StaticResetDropsUnsavedChangesAndTheFile) {
    ASSERT_TRUE(Prefs::OpenFile(path_));
    Prefs::SetInt("Saved", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("Unsaved", 2);

    // Unlike Close, a reset throws pending changes away: after reopening, Saved is back from the
    // file and Unsaved is not.
    engine::StaticReset::ResetAll();
    EXPECT_EQ(Prefs::FilePath(), "");
    EXPECT_FALSE(Prefs::HasKey("Saved"));
    EXPECT_FALSE(Prefs::HasUnsavedChanges());

    ASSERT_TRUE(Prefs::OpenFile(path_));
    EXPECT_EQ(Prefs::GetInt("Saved"), 1);
    EXPECT_FALSE(Prefs::HasKey("Unsaved"));
}

// Another process (a second instance of the game, a tool) holds a write transaction on the store
// file for `hold`; returns its id once the lock is taken.
pid_t HoldWriteLock(const std::string& path, std::chrono::milliseconds hold) {
    // The pipe tells the parent when the lock is held: the child sends one byte after BEGIN
    // IMMEDIATE has succeeded, so no guessed delay is needed.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(2);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first
        // statement that needs it.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
        if (write(ready[1], "x", 1) != 1) _exit(4);
        std::this_thread::sleep_for(hold);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    // The parent has to drop its own write end. Otherwise the read below would wait for ever if
    // the child ended without writing, as a pipe signals its end only when no writer is left.
    close(ready[1]);
    char byte = 0;
    const bool locked = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return locked ? child : -1;
}

// Waits for the child to end and accepts only exit code 0. The child commits and closes first, so
// after a true result its lock is gone.
bool Reaped(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(PrefsTest, SaveWaitsForAnotherProcessAndKeepsChangesWhenItTakesTooLong) {
    ASSERT_TRUE(Prefs::OpenFile(path_));
    Prefs::SetInt("GameScore", 1);
    ASSERT_TRUE(Prefs::Save());

    // A short transaction elsewhere: the save waits for it and succeeds.
    pid_t child = HoldWriteLock(path_, std::chrono::milliseconds(200));
    ASSERT_GT(child, 0);
    Prefs::SetInt("GameScore", 2);
    // Depends on the store waiting at least the rest of the 200 ms before it gives up on a lock.
    EXPECT_TRUE(Prefs::Save());
    EXPECT_FALSE(Prefs::HasUnsavedChanges());
    ASSERT_TRUE(Reaped(child));

    // A lock held past the time-out: the save fails, the change stays pending, the next save
    // writes it.
    child = HoldWriteLock(path_, std::chrono::milliseconds(2500));
    ASSERT_GT(child, 0);
    // The 2500 ms must stay above the store's lock time-out; if that grows, the hold has to grow
    // with it or the save below will succeed.
    Prefs::SetInt("GameScore", 3);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(Prefs::HasUnsavedChanges());
    EXPECT_TRUE(log_->Contains(LogType::Error, path_));
    // Waiting for the child before the retry makes sure the lock has been released.
    ASSERT_TRUE(Reaped(child));
    EXPECT_TRUE(Prefs::Save());
    Reopen();
    EXPECT_EQ(Prefs::GetInt("GameScore"), 3);
}

TEST_F(PrefsTest, ReadOnlyFileLoadsItsValuesAndSavesFail) {
    using fs::perms;
    // The folder's permissions matter because SQLite may create side files next to the database:
    // the first row lets the reader do so, the second does not.
    struct Row {
        const char* name;
        perms folder;
    };
    // The owner keeps full rights in both rows, so the teardown can still delete the folder.
    const Row rows[] = {
        {"folder writable", perms::all},
        {"folder read-only too", perms::owner_all | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec},
    };
    int case_number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = dir_ / std::to_string(++case_number);
        fs::create_directories(folder);
        const std::string path = (folder / "prefs.db").string();
        ASSERT_TRUE(Prefs::OpenFile(path));
        Prefs::SetInt("GameScore", 12);
        Prefs::SetString("Language", "Russian");
        ASSERT_TRUE(Prefs::Close());
        const std::string before = ReadBytes(path);
        // mkdtemp creates dir_ for its owner alone; without these rights the ordinary user in the
        // child could not reach the file at all.
        fs::permissions(dir_, perms::owner_all | perms::others_read | perms::others_exec);
        fs::permissions(folder, row.folder);
        fs::permissions(path, perms::owner_read | perms::group_read | perms::others_read);

        // Root writes any file whatever its permissions, so the reader runs as an ordinary user.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The group goes first: after setuid the process would no longer be allowed to change
            // it.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            if (!Prefs::OpenFile(path)) _exit(3);
            if (Prefs::GetInt("GameScore") != 12 || Prefs::GetString("Language") != "Russian") {
                _exit(4);
            }
            // Opening succeeds with one warning; the error comes with the attempt to save.
            if (log_->Count(LogType::Warning, "saves will fail") != 1) _exit(5);
            Prefs::SetInt("GameScore", 13);
            if (Prefs::Save()) _exit(6);
            if (!Prefs::HasUnsavedChanges() || Prefs::GetInt("GameScore") != 13) _exit(7);
            if (!log_->Contains(LogType::Error, "read-only")) _exit(8);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "see the step numbers in the child";
        // A read-only file must not be taken for a damaged one: it is neither changed nor moved
        // aside.
        EXPECT_TRUE(ReadBytes(path) == before);
        EXPECT_TRUE(AsideFiles(path).empty());
    }
}

}  // namespace
