/*
 * Exercises the preference store from typed values in memory, through saving and reopening its
 * SQLite file, to recovery from damage. Most file tests follow one path: a store in an inner scope
 * writes and closes, the test alters the file or kills a child process, and a second store opened
 * on the same directory shows what survived. That scope matters, since the destructor also saves.
 * LogCapture objects are made before the step under test so that they hold just the lines it
 * causes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/World.h"

namespace fs = std::filesystem;
using ew::Prefs;

namespace {

// A fresh directory per test, removed afterwards.
struct PrefsDir : ::testing::Test {
    // SetUp only names this directory and clears it; the store or the test creates it, so opening
    // a missing directory is covered as well.
    fs::path dir;
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test processes that run side by side out of each
        // other's files.
        dir = fs::temp_directory_path() /
              ("emberwood-prefs-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir);
    }
    // Owner permissions are added back first, since entries cannot be removed from a directory
    // without write access. The error_code overloads keep cleanup from throwing, for example when
    // the directory was never made.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    fs::path file() const { return dir / "prefs.sqlite3"; }
    static void WriteFile(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // PRAGMA integrity_check of the file, with a separate connection.
    static std::string Integrity(const fs::path& p) {
        // A sound database yields one row with the text "ok", and a damaged one a description of
        // the problem. "cannot open" stays as the result when opening, preparing or stepping
        // fails, so callers need only compare with "ok".
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(p.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        // SQLite normally hands out a handle even when opening fails, so the close runs on both
        // paths; closing null does nothing.
        sqlite3_close(db);
        return result;
    }
    // Counts the files that recovery has set aside. The directory must exist, as
    // directory_iterator throws otherwise.
    int CorruptFiles() const {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) ++n;
        return n;
    }
};

// --- values ------------------------------------------------------------------------------------------

TEST(PrefsValues, RoundTripsEachType) {
    Prefs p = Prefs::InMemory();
    EXPECT_FALSE(p.persistent());
    p.SetInt("i", -42);
    p.SetInt("max", std::numeric_limits<int>::max());
    p.SetInt("min", std::numeric_limits<int>::min());
    p.SetFloat("f", 0.1f);
    p.SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    p.SetString("s", "h\xc3\xa9llo");
    p.SetString("empty", "");
    EXPECT_EQ(p.GetInt("i"), -42);
    EXPECT_EQ(p.GetInt("max"), std::numeric_limits<int>::max());
    EXPECT_EQ(p.GetInt("min"), std::numeric_limits<int>::min());
    // Exact equality is meant: 0.1f must return with the same bits, not merely close to it.
    EXPECT_EQ(p.GetFloat("f"), 0.1f);
    EXPECT_EQ(p.GetString("s"), "h\xc3\xa9llo");
    // An empty string is a stored value and not a missing key, so the default is not used and the
    // key counts towards the size of 7.
    EXPECT_TRUE(p.HasKey("empty"));
    EXPECT_EQ(p.GetString("empty", "dflt"), "");
    EXPECT_EQ(p.size(), 7u);
    // A store without a file has nothing to write, and Save still reports success.
    EXPECT_TRUE(p.Save());
}

TEST(PrefsValues, MissingKeysReadTheDefault) {
    Prefs p = Prefs::InMemory();
    EXPECT_EQ(p.GetInt("nope"), 0);
    EXPECT_EQ(p.GetInt("nope", 7), 7);
    EXPECT_EQ(p.GetFloat("nope", 1.5f), 1.5f);
    EXPECT_EQ(p.GetString("nope"), "");
    EXPECT_EQ(p.GetString("nope", "d"), "d");
    EXPECT_FALSE(p.HasKey("nope"));
}

TEST(PrefsValues, WrongTypeReadsTheDefault) {
    Prefs p = Prefs::InMemory();
    p.SetString("s", "12");
    p.SetInt("i", 12);
    p.SetFloat("f", 12.0f);
    // Values are not converted between types: the string "12" does not read as 12, nor the int 12
    // as 12.0f. The default of -1 shows that the getter gave up and did not return the stored
    // number.
    EXPECT_EQ(p.GetInt("s", -1), -1);
    EXPECT_EQ(p.GetFloat("s", -1), -1);
    EXPECT_EQ(p.GetFloat("i", -1), -1);
    EXPECT_EQ(p.GetString("i", "d"), "d");
    EXPECT_EQ(p.GetInt("f", -1), -1);
    EXPECT_EQ(p.GetString("f", "d"), "d");
    // A Set of another type replaces the value and its type.
    p.SetInt("s", 3);
    EXPECT_EQ(p.GetInt("s"), 3);
    EXPECT_EQ(p.GetString("s", "gone"), "gone");
}

TEST(PrefsValues, DeleteKeyAndDeleteAll) {
    Prefs p = Prefs::InMemory();
    p.SetInt("a", 1);
    p.SetInt("b", 2);
    p.DeleteKey("a");
    // Deleting a key that was never set has no effect.
    p.DeleteKey("never");
    EXPECT_FALSE(p.HasKey("a"));
    EXPECT_TRUE(p.HasKey("b"));
    p.DeleteAll();
    EXPECT_FALSE(p.HasKey("b"));
    EXPECT_EQ(p.size(), 0u);
}

// --- persistence ---------------------------------------------------------------------------------------

TEST_F(PrefsDir, OpenCreatesDirectoriesAndTheFile) {
    fs::path nested = dir / "a" / "b";
    Prefs p = Prefs::Open(nested);
    // Neither a nor b existed, so Open made the whole chain, and the file is there before any
    // Save.
    EXPECT_TRUE(p.persistent());
    EXPECT_EQ(p.file(), nested / "prefs.sqlite3");
    EXPECT_TRUE(fs::exists(nested / "prefs.sqlite3"));
}

TEST_F(PrefsDir, SavedValuesSurviveReopenBitExact) {
    {
        Prefs p = Prefs::Open(dir);
        p.SetInt("uid", 123456);
        p.SetFloat("_CameraSensity", 5.25f);
        p.SetFloat("third", 1.0f / 3.0f);
        // SQLite turns a NaN bound as a REAL into NULL, so this value survives only if floats are
        // stored in some other way.
        p.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        p.SetFloat("inf", -std::numeric_limits<float>::infinity());
        p.SetString("WORLD_LOOT_B64", "eyJ2ZXJzaW9uIjoiMSJ9");
        // The explicit length of 4 keeps the bytes after the NUL. Code that took key or value as a
        // C string would cut them to "k" and "v".
        p.SetString(std::string("k\0ey", 4), std::string("v\0al", 4));
        // This key would break out of a statement built by joining strings; it comes back whole
        // only if it is passed as data.
        p.SetString("quote'); DROP TABLE prefs; --", "x");
        EXPECT_TRUE(p.dirty());
        EXPECT_TRUE(p.Save());
        EXPECT_FALSE(p.dirty());
    }
    Prefs p = Prefs::Open(dir);
    EXPECT_EQ(p.GetInt("uid"), 123456);
    EXPECT_EQ(p.GetFloat("_CameraSensity"), 5.25f);
    EXPECT_EQ(p.GetFloat("third"), 1.0f / 3.0f);
    // NaN is unequal to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(p.GetFloat("nan")));
    EXPECT_EQ(p.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.GetString("WORLD_LOOT_B64"), "eyJ2ZXJzaW9uIjoiMSJ9");
    EXPECT_EQ(p.GetString(std::string("k\0ey", 4)), std::string("v\0al", 4));
    EXPECT_EQ(p.GetString("quote'); DROP TABLE prefs; --"), "x");
    EXPECT_EQ(p.size(), 8u);
    // Types survive too.
    EXPECT_EQ(p.GetInt("_CameraSensity", -1), -1);
    EXPECT_EQ(p.GetFloat("uid", -1), -1);
    EXPECT_EQ(Integrity(file()), "ok");
}

TEST_F(PrefsDir, DestructionWithoutSaveStillFlushes) {
    {
        Prefs p = Prefs::Open(dir);
        p.SetInt("a", 1);
    }  // no Save(): the destructor commits
    EXPECT_EQ(Prefs::Open(dir).GetInt("a"), 1);
}

TEST_F(PrefsDir, DeletesPersist) {
    {
        Prefs p = Prefs::Open(dir);
        p.SetInt("a", 1);
        p.SetInt("b", 2);
        p.SetInt("c", 3);
        p.Save();
        // The row for a is already in the file from the first Save, so this second Save has to
        // remove it there and not just drop it from memory.
        p.DeleteKey("a");
        p.Save();
    }
    {
        Prefs p = Prefs::Open(dir);
        EXPECT_FALSE(p.HasKey("a"));
        EXPECT_EQ(p.GetInt("b"), 2);
        // The clearing and the new key go out in one Save and must keep their order. If the table
        // were emptied after d was written, d would be lost as well.
        p.DeleteAll();
        p.SetInt("d", 4);  // after DeleteAll, in the same Save
        p.Save();
    }
    Prefs p = Prefs::Open(dir);
    EXPECT_FALSE(p.HasKey("b"));
    EXPECT_FALSE(p.HasKey("c"));
    EXPECT_EQ(p.GetInt("d"), 4);
    EXPECT_EQ(p.size(), 1u);
}

TEST_F(PrefsDir, UnsavedChangesOfAKilledProcessAreLostSavedOnesKept) {
    {
        Prefs p = Prefs::Open(dir);
        p.SetInt("saved", 1);
        p.Save();
    }
    // The parent's store is closed before the fork, because an open SQLite connection must not be
    // carried into a child process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Prefs p = Prefs::Open(dir);
        p.SetInt("saved", 2);
        p.SetInt("unsaved", 3);
        _exit(0);  // dies without Save and without running destructors
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Prefs p = Prefs::Open(dir);
    // The child set this key to 2 in its own memory only, so the file still holds the parent's 1.
    EXPECT_EQ(p.GetInt("saved"), 1);
    EXPECT_FALSE(p.HasKey("unsaved"));
}

// A writer killed in the middle of Save's transaction: the previous Save is intact, nothing is torn.
TEST_F(PrefsDir, WriterKilledMidTransactionLeavesThePreviousSave) {
    constexpr int kKeys = 2000;
    // With the "gen2" prefix each value has 2052 bytes, so the 2000 keys come to about 4 MB.
    const std::string big(2048, 'x');  // enough data that uncommitted pages spill into the WAL
    {
        Prefs p = Prefs::Open(dir);
        for (int i = 0; i < kKeys; ++i) p.SetString("k" + std::to_string(i), "gen1");
        p.SetInt("generation", 1);
        ASSERT_TRUE(p.Save());
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Prefs p = Prefs::Open(dir);
        for (int i = 0; i < kKeys; ++i) p.SetString("k" + std::to_string(i), "gen2" + big);
        p.SetInt("generation", 2);
        // Save reports its row count to the observer, and the child exits at row 1000 of more than
        // 2000. _exit runs no destructor, so nothing commits or rolls back the open transaction.
        // Code 7 tells this death from the 1 that follows a Save which returned.
        p.SetWriteObserverForTesting([](size_t rows) {
            if (rows == kKeys / 2) _exit(7);
        });
        p.Save();
        _exit(1);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 7) << "the child did not die inside the transaction";
    // SQLite deletes the WAL when the last connection closes cleanly, so finding it here shows
    // that the child left unfinished work behind.
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3-wal"));

    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    // An empty log means that a leftover WAL is handled as normal and not as corruption. The text
    // after << is evaluated only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.texts().front();
    EXPECT_EQ(p.GetInt("generation"), 1);
    // Half of these keys had been rewritten as "gen2" inside the transaction, and none of that may
    // show.
    for (int i = 0; i < kKeys; ++i) ASSERT_EQ(p.GetString("k" + std::to_string(i)), "gen1") << i;
    EXPECT_EQ(CorruptFiles(), 0);
    EXPECT_EQ(Integrity(file()), "ok");
    // And the store still works.
    p.SetInt("generation", 3);
    EXPECT_TRUE(p.Save());
}

// SIGKILL at arbitrary moments of a writer that saves in a loop: every reopen sees one whole generation.
TEST_F(PrefsDir, SigkillDuringSavesNeverCorrupts) {
    constexpr int kKeys = 300;
    // The rounds share one directory, so each child carries on from the generation the last one
    // left, and each kill falls on a file that has already been through the earlier ones.
    for (int round = 0; round < 4; ++round) {
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipefd[0]);
            Prefs p = Prefs::Open(dir);
            int g = p.GetInt("generation", 0);
            for (bool told = false;; told = true) {
                ++g;
                for (int i = 0; i < kKeys; ++i) p.SetInt("k" + std::to_string(i), g);
                p.SetInt("generation", g);
                p.Save();
                // The parent is told once, after the first Save, so it does not kill a child that
                // has yet to save anything.
                if (!told) {
                    char c = 1;
                    if (write(pipefd[1], &c, 1) != 1) _exit(2);
                }
            }
        }
        // With its own write end closed, the parent's read returns 0 if the child dies early,
        // where it would otherwise block for good.
        close(pipefd[1]);
        char c = 0;
        ASSERT_EQ(read(pipefd[0], &c, 1), 1);
        close(pipefd[0]);
        // The rounds wait 5, 18, 31 and 44 ms, so that the kill lands at different points of the
        // save loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 13 * round));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Proves that the kill ended the child, and not its own _exit(2).
        ASSERT_TRUE(WIFSIGNALED(status));

        ew::LogCapture log(ew::Logger::Process());
        Prefs p = Prefs::Open(dir);
        EXPECT_TRUE(log.lines().empty()) << log.texts().front();
        int g = p.GetInt("generation", -1);
        EXPECT_GE(g, 1);
        // The child sets all keys and the generation to the same g before each Save. A key that
        // differs from g would mean that part of a Save had been kept.
        for (int i = 0; i < kKeys; ++i)
            ASSERT_EQ(p.GetInt("k" + std::to_string(i), -1), g) << "round " << round;
        EXPECT_EQ(CorruptFiles(), 0);
    }
    EXPECT_EQ(Integrity(file()), "ok");
}

// --- recovery ------------------------------------------------------------------------------------------

TEST_F(PrefsDir, GarbageFileIsMovedAsideAndTheStoreStartsEmpty) {
    fs::create_directories(dir);
    const std::string garbage(10000, 'G');
    WriteFile(file(), garbage);
    ew::LogCapture log(ew::Logger::Process());
    {
        Prefs p = Prefs::Open(dir);
        EXPECT_TRUE(p.persistent());
        EXPECT_EQ(p.size(), 0u);
        // The new file is written when p goes out of scope; it is read back further down.
        p.SetInt("fresh", 1);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, ew::LogLevel::Error);
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(log.lines()[0].text.rfind("Prefs: " + file().string() + " is corrupt or unreadable (", 0), 0u)
        << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find("moved it to " + file().string() + ".corrupt-1 and starting empty"),
              std::string::npos)
        << log.lines()[0].text;
    EXPECT_EQ(ReadFile(dir / "prefs.sqlite3.corrupt-1"), garbage);
    EXPECT_EQ(Prefs::Open(dir).GetInt("fresh"), 1);

    // A second bad file goes to the next free number.
    fs::remove(dir / "prefs.sqlite3-wal");
    // The WAL and its index belong to the database being replaced, so they are cleared before the
    // new bytes go in; the store then judges those bytes alone.
    fs::remove(dir / "prefs.sqlite3-shm");
    WriteFile(file(), "again");
    Prefs p = Prefs::Open(dir);
    EXPECT_FALSE(p.HasKey("fresh"));
    // The name ending in 1 is taken by the first bad file, which must not be overwritten.
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.corrupt-2"));
    EXPECT_EQ(CorruptFiles(), 2);
}

TEST_F(PrefsDir, DamagedPagesAreDetected) {
    {
        Prefs p = Prefs::Open(dir);
        for (int i = 0; i < 3000; ++i) p.SetString("key" + std::to_string(i), std::string(100, 'v'));
        p.Save();
    }
    ASSERT_EQ(Integrity(file()), "ok");
    // SQLite prefers a page in the WAL to the one in the main file, so a leftover WAL could hide
    // the damage done below.
    ASSERT_FALSE(fs::exists(dir / "prefs.sqlite3-wal"));  // checkpointed on close
    // Scribble over the middle of the file (the b-tree pages), keeping the header valid.
    std::string bytes = ReadFile(file());
    // Keeps the loop below within the string. The 3000 values of 100 bytes alone make about
    // 300,000 bytes.
    ASSERT_GT(bytes.size(), 40000u);
    for (size_t i = 8192; i < 40000; ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFile(file(), bytes);

    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    EXPECT_EQ(p.size(), 0u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().level, ew::LogLevel::Error);
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.corrupt-1"));
    p.SetInt("works", 1);
    EXPECT_TRUE(p.Save());
    EXPECT_EQ(Integrity(file()), "ok");
}

TEST_F(PrefsDir, TruncatedFileIsRecovered) {
    {
        Prefs p = Prefs::Open(dir);
        for (int i = 0; i < 2000; ++i) p.SetString("key" + std::to_string(i), std::string(100, 'v'));
    }
    // The front half, header included, stays as it was, but the header now describes more pages
    // than the file holds.
    fs::resize_file(file(), fs::file_size(file()) / 2);
    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    EXPECT_EQ(p.size(), 0u);
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.corrupt-1"));
    p.SetInt("works", 1);
    EXPECT_TRUE(p.Save());
}

// A file cut short to nothing is no database this store wrote (opening one writes its schema at once):
// what it held is gone, and the store says where the empty file went, so that the game can tell its
// player. A store that opened its file as it was reports nothing moved.
TEST_F(PrefsDir, AFileCutToNothingIsMovedAsideAndReported) {
    {
        Prefs p = Prefs::Open(dir);
        EXPECT_TRUE(p.movedAside().empty());
        EXPECT_GT(fs::file_size(file()), 0u) << "a fresh store's file is never empty";
        p.SetString("WORLD_LOOT_B64", "eyJ2ZXJzaW9uIjoiMSJ9");
    }
    fs::resize_file(file(), 0);
    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    EXPECT_EQ(p.size(), 0u);
    // movedAside gives the new path of the file that was set aside, not the path of the store's
    // own file.
    EXPECT_EQ(p.movedAside(), (dir / "prefs.sqlite3.corrupt-1").string());
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.corrupt-1"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("(the file is empty)"), std::string::npos) << log.lines()[0].text;
    // The first store has already put a good file in place, so a second open finds nothing to
    // move.
    Prefs again = Prefs::Open(dir);
    EXPECT_TRUE(again.movedAside().empty());
}

TEST_F(PrefsDir, ForeignDatabaseWithoutOurTableShapeIsMovedAside) {
    fs::create_directories(dir);
    sqlite3* db = nullptr;
    // The result is a healthy SQLite database with a table of the right name but the wrong
    // columns, so an integrity check alone would accept it.
    ASSERT_EQ(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, data BLOB); INSERT INTO prefs VALUES('a', 'b');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    EXPECT_EQ(p.size(), 0u);
    EXPECT_TRUE(fs::exists(dir / "prefs.sqlite3.corrupt-1"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(PrefsDir, RowsOfTheWrongShapeAreSkipped) {
    {
        Prefs p = Prefs::Open(dir);
        p.SetInt("good", 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
    // Each row breaks one rule: text stored under the integer kind 0, a number above the int
    // maximum of 2147483647, and a kind the store does not know.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO prefs VALUES('text-as-int', 0, 'abc');"
                           "INSERT INTO prefs VALUES('too-big', 0, 9999999999);"
                           "INSERT INTO prefs VALUES('odd-kind', 9, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    EXPECT_EQ(p.GetInt("good"), 1);
    EXPECT_EQ(p.GetInt("text-as-int", -1), -1);
    EXPECT_EQ(p.GetInt("too-big", -1), -1);
    EXPECT_FALSE(p.HasKey("odd-kind"));
    // The three bad rows give three log lines and are passed over, while the good row is kept and
    // the file stays where it is.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(CorruptFiles(), 0);
}

TEST_F(PrefsDir, DirectoryInPlaceOfTheFileIsMovedAside) {
    fs::create_directories(file());
    ew::LogCapture log(ew::Logger::Process());
    Prefs p = Prefs::Open(dir);
    EXPECT_TRUE(p.persistent());
    EXPECT_TRUE(fs::is_directory(dir / "prefs.sqlite3.corrupt-1"));
    p.SetInt("a", 1);
    EXPECT_TRUE(p.Save());
}

TEST_F(PrefsDir, UnusableDirectoryFallsBackToMemory) {
    fs::create_directories(dir);
    WriteFile(dir / "blocker", "a file where a directory should be");
    ew::LogCapture log(ew::Logger::Process());
    // The parent of this path is a regular file, so creating the directory fails even for root,
    // whom permission bits would not stop.
    Prefs p = Prefs::Open(dir / "blocker" / "profile");
    EXPECT_FALSE(p.persistent());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.rfind("Prefs: cannot create the profile directory", 0), 0u);
    p.SetInt("a", 1);
    EXPECT_EQ(p.GetInt("a"), 1);
    // The fallback store behaves like any in-memory one: values can be read back and Save
    // succeeds, though nothing will outlast the process.
    EXPECT_TRUE(p.Save());
}

TEST_F(PrefsDir, CorruptionFoundDuringSaveRewritesEverything) {
    Prefs p = Prefs::Open(dir);
    for (int i = 0; i < 500; ++i) p.SetString("key" + std::to_string(i), std::string(200, 'a'));
    ASSERT_TRUE(p.Save());
    // Another party writes (so the open store drops its page cache), checkpoints, and then the file's b-tree
    // pages are destroyed under the open store.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().string().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO prefs VALUES('other', 0, 1);"
                               "PRAGMA wal_checkpoint(TRUNCATE);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        std::string bytes = ReadFile(file());
        ASSERT_GT(bytes.size(), 8192u);
        // The first 4096 bytes are spared, so the header still looks valid and the damage shows
        // only when later pages are read.
        for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
        // Opening with in and out overwrites the bytes in place. WriteFile would first cut the
        // file to zero length under the open store, which is a different kind of damage.
        std::fstream(file(), std::ios::binary | std::ios::in | std::ios::out) << bytes;
    }
    ew::LogCapture log(ew::Logger::Process());
    for (int i = 0; i < 500; ++i) p.SetString("key" + std::to_string(i), std::string(200, 'b'));
    EXPECT_TRUE(p.Save());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].text.find("is corrupt"), std::string::npos) << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find("writing all preferences to a new file"), std::string::npos);
    p = Prefs::InMemory();  // closes the file
    Prefs again = Prefs::Open(dir);
    // The count is 500 and not 501: the new file is filled from the store's memory, which never
    // held the row 'other'.
    EXPECT_EQ(again.size(), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(again.GetString("key" + std::to_string(i)), std::string(200, 'b')) << i;
    EXPECT_EQ(CorruptFiles(), 1);
    EXPECT_EQ(Integrity(file()), "ok");
}

TEST_F(PrefsDir, TwoStoresOnOneFileMergeByKey) {
    Prefs a = Prefs::Open(dir);
    Prefs b = Prefs::Open(dir);
    a.SetInt("a", 1);
    b.SetInt("b", 2);
    EXPECT_TRUE(a.Save());
    // b was opened before a saved and does not know a's key. Its Save must therefore write only
    // its own changes; replacing the whole table would drop that key.
    EXPECT_TRUE(b.Save());
    Prefs c = Prefs::Open(dir);
    EXPECT_EQ(c.GetInt("a"), 1);
    EXPECT_EQ(c.GetInt("b"), 2);
}

// --- the world service -----------------------------------------------------------------------------------

TEST_F(PrefsDir, ServiceIsInMemoryUntilOpened) {
    {
        ew::World world;
        auto& service = world.Service<ew::PrefsService>();
        EXPECT_FALSE(service.prefs().persistent());
        service.prefs().SetInt("before", 1);
        // Open puts another store in place of the in-memory one, so values set earlier are gone;
        // callers should open before they set anything.
        service.Open(dir);
        EXPECT_TRUE(service.prefs().persistent());
        EXPECT_FALSE(service.prefs().HasKey("before"));  // not carried over
        service.prefs().SetInt("after", 2);
    }  // the world's end saves
    ew::World world;
    auto& service = world.Service<ew::PrefsService>();
    service.Open(dir);
    EXPECT_EQ(service.prefs().GetInt("after"), 2);
    EXPECT_FALSE(service.prefs().HasKey("before"));
    // Swaps in an empty store, so the key read from the file a moment ago is no longer visible.
    service.UseInMemory();
    EXPECT_FALSE(service.prefs().HasKey("after"));
}

}  // namespace
