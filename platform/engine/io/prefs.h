#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

// One stored preference: exactly one of the three types the store knows.
using PrefValue = std::variant<int, float, std::string>;

// The preference store: ints, floats and strings by key, kept across restarts in one SQLite file.
//
// Every key lives in memory; writes stay there until Save(), which writes the keys changed or
// deleted since the last save (and a DeleteAll) as one durable transaction. A crash therefore
// loses at most what was not yet saved and never damages what was. Close() saves; the program
// calls it at quit. Until a file is opened the store is in memory only (what tests use).
//
// Main thread only: there is no locking, so a call from another thread is a data race. Failures
// (unusable path, disk errors) are logged and never thrown; the store keeps working in memory.
class Prefs {
public:
    Prefs() = delete;

    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);

    // A missing key, or a key stored with another type, gives `def`.
    [[nodiscard]] static int GetInt(std::string_view key, int def = 0);
    [[nodiscard]] static float GetFloat(std::string_view key, float def = 0.0f);
    [[nodiscard]] static std::string GetString(std::string_view key, std::string def = "");
    // The stored value with its type (for tools), or nullopt for a missing key.
    [[nodiscard]] static std::optional<PrefValue> GetValue(std::string_view key);

    [[nodiscard]] static bool HasKey(std::string_view key);
    // Every key with its value, in key order (a recording's copy of the store, tools).
    [[nodiscard]] static std::vector<std::pair<std::string, PrefValue>> All();
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes pending changes; false (and an error in the log) when the write failed, in which case
    // the changes stay pending and the next Save() retries them. Nothing pending: true, no I/O.
    static bool Save();
    [[nodiscard]] static bool HasUnsavedChanges();

    // Saves and closes the current store, then opens `path`, creating its folder and the database
    // when missing, and loads every key. A file that is not a readable store (damaged, not a
    // database, or a database of another program) is logged as a warning, moved aside unchanged
    // to "<path>.corrupt-<time>" (never deleted) and replaced by an empty store. A file this
    // process may not write is loaded read-only, with a warning: every save then fails and its
    // changes stay pending. False (error logged) when the path cannot be used; the store is then
    // in memory only.
    //
    // Another process may use the same file: a save waits up to about a second for its
    // transaction before failing (changes kept pending, as for any failed save).
    static bool OpenFile(const std::string& path);
    // Saves and closes the current store and starts an empty one with no file.
    static void OpenInMemory();
    // Saves, then closes; the store is then an empty in-memory one. False when the final save
    // failed (logged; those changes are lost).
    static bool Close();
    // The open file, or empty for an in-memory store.
    [[nodiscard]] static std::string FilePath();
};

}  // namespace engine
