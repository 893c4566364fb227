#pragma once
// Prefs: the key–value preference store (int, float and string values by string key), backed by SQLite.
//
//   ew::Prefs& prefs = world.Service<ew::PrefsService>().prefs();
//   int day = prefs.GetInt("WORLD_DAY_INT", 1);
//   prefs.SetString("WORLD_LOOT_B64", text);
//   prefs.Save();
//
// Storage: one database file per profile directory, `<dir>/prefs.sqlite3` (Prefs::Open creates the
// directories). Table `prefs(key TEXT PRIMARY KEY, kind INTEGER, value)`, kind 0 int, 1 float, 2 string;
// PRAGMA user_version 1. Journal mode WAL, synchronous FULL, every Save one transaction, every statement
// with bound parameters.
//
// Semantics:
//   * Reads and writes work on an in-memory copy loaded at Open: reads never touch the disk, writes are
//     remembered until Save() commits all of them in ONE transaction. The destructor (and PrefsService
//     when it switches stores) saves too. A process that dies before Save loses the unsaved changes and
//     nothing else: the file holds exactly the last completed Save. A crash or kill during Save leaves
//     the previous Save (SQLite's WAL rolls the torn transaction back on the next open).
//   * Typed: a key holds one kind of value at a time; Set of another kind replaces it. A Get of the wrong
//     kind (GetInt of a string or float key, GetFloat of an int key, …) returns the default, as does a
//     missing key.
//   * Floats are stored as doubles of the float's value and read back bit-exact (NaN reads back as NaN,
//     SQLite stores it as NULL).
//   * Keys and strings are arbitrary bytes (UTF-8 expected; embedded NULs are kept).
//   * Recovery: a file that cannot be opened or read, is empty, is not an SQLite database, fails the quick
//     check, or has an unusable prefs table is moved aside as `prefs.sqlite3.corrupt-<n>` (lowest free n ≥ 1,
//     with its -wal file as `…corrupt-<n>-wal`), an error is logged, and the store starts empty in a
//     new file. A database found corrupt during Save is moved aside the same way and the whole in-memory
//     copy is written to a new file. When no file can be used at all (directory not creatable, …) the
//     store logs an error and runs in memory. Nothing here throws or aborts.
//   * Several Prefs on the same file (two worlds of one profile) each keep their own copy; each Save
//     writes only the keys that copy changed (DeleteAll: all keys), so the last Save of a key wins.
// Not thread-safe: use one Prefs from one thread (the world's).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ew {

class Prefs {
  public:
    // The database of a profile directory (created as needed). Never fails: problems are logged and
    // handled as described above.
    static Prefs Open(const std::filesystem::path& directory);
    // A store that lives only in memory (Save does nothing and succeeds).
    static Prefs InMemory();
    static constexpr const char* kFileName = "prefs.sqlite3";

    Prefs(Prefs&&) noexcept;
    Prefs& operator=(Prefs&&) noexcept;  // saves the store being replaced first
    ~Prefs();                            // saves

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Commits every change since the last Save in one transaction. True when the file now holds them
    // (or there was nothing to write, or the store is in memory); false after an error, which is logged,
    // and the changes stay pending for the next Save.
    bool Save();
    // Changes not yet saved.
    bool dirty() const;
    size_t size() const;  // number of keys

    // Where Open moved the file it found unreadable (a damaged database, a file cut short to nothing);
    // empty when it opened the file as it was. The store then started empty: a caller may tell its user
    // what was lost.
    const std::string& movedAside() const;

    // The database file; empty for an in-memory store.
    const std::filesystem::path& file() const;
    bool persistent() const { return !file().empty(); }

    // Test hook: called inside Save's transaction after each row is written, with the count so far
    // (a test can kill the process there to simulate a crash mid-write).
    void SetWriteObserverForTesting(std::function<void(size_t rowsWritten)> observer);

  private:
    struct Impl;
    explicit Prefs(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The preference store of a world, as a world service:
//   world.Service<ew::PrefsService>().Open(profileDir);   // the app, at start-up
//   world.Service<ew::PrefsService>().prefs().GetInt(...); // everyone else
// In memory until opened (tests and the simulator need not touch the disk). Open and UseInMemory save
// the store they replace; its values are not carried over.
class PrefsService {
  public:
    PrefsService();
    Prefs& prefs() { return prefs_; }
    void Open(const std::filesystem::path& directory);
    void UseInMemory();

  private:
    Prefs prefs_;
};

}  // namespace ew
