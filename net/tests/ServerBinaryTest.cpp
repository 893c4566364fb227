// The emberwood-server program itself on 127.0.0.1: its flags, its log lines, wss with the logged
// fingerprint pinned and plain ws from loopback on one port, and a client that sends an oversized frame
// being cut off without the others noticing. Waits are on events with generous deadlines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "NetTestSupport.h"

using namespace nettest;

namespace {

#ifdef EMBERWOOD_SERVER_PATH
constexpr const char* kServer = EMBERWOOD_SERVER_PATH;
#else
// With no path built in, SetUp skips the tests of the fixture instead of letting them fail.
constexpr const char* kServer = nullptr;
#endif

using SteadyClock = std::chrono::steady_clock;

// A child process with its stdout and stderr read line by line, without blocking.
class Process {
  public:
    // Forks the child with its stdout and stderr on two pipes and keeps the read ends here.
    // args[0] must be a path, as execv does not search PATH. False means that a pipe or the fork
    // failed; a program that could not be executed shows up later, as exit status 127. Call it
    // once per object, since a second call would overwrite the pid and the descriptors.
    bool Start(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            std::vector<char*> argv;
            // execv takes non-const pointers but does not write through them. They point into
            // args, which stays alive in the child's copy of memory until the exec.
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and the stdio buffers
            // copied from the test process, which exit would run and flush a second time.
            _exit(127);
        }
        // The child now has the write ends to itself; kept open here as well, the pipes would
        // never report end of file after its exit.
        close(out[1]);
        close(err[1]);
        out_.fd = out[0];
        err_.fd = err[0];
        // Stream::Read reads until read has nothing more to give, so a blocking descriptor would
        // hang the test there while the child is alive but silent.
        fcntl(out_.fd, F_SETFL, O_NONBLOCK);
        fcntl(err_.fd, F_SETFL, O_NONBLOCK);
        return true;
    }
    // Kills and reaps a child that neither Stop nor Wait has seen exit, so a failed assertion
    // leaves no server behind. The pid_ > 0 check matters because kill with -1 signals every
    // process it may; exited_ keeps the signal from a pid that was already reaped and may be in
    // use again.
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_.fd >= 0) close(out_.fd);
        if (err_.fd >= 0) close(err_.fd);
    }
    // Reads what has arrived on both pipes (waits at most `ms` for something).
    void Drain(int ms = 0) {
        pollfd fds[2] = {{out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}};
        // Zero is the timeout and a negative value an error. Past this point both pipes are read
        // even if only one is ready, which costs nothing as neither blocks.
        if (poll(fds, 2, ms) <= 0) return;
        out_.Read();
        err_.Read();
    }
    const std::vector<std::string>& out() const { return out_.lines; }
    const std::vector<std::string>& err() const { return err_.lines; }
    std::string AllErr() const { return Join(err_.lines, "\n"); }
    // The first line (of either stream) containing `text`, or "".
    std::string Find(const std::string& text) const {
        // Stdout is searched to its end before stderr, so with a match in both streams the stdout
        // line is returned, whichever was written first.
        for (auto* v : {&out_.lines, &err_.lines})
            for (auto& l : *v)
                if (l.find(text) != std::string::npos) return l;
        return {};
    }
    // Lines collected earlier count too, so the wait may begin after the line was written.
    // Otherwise it drains in steps of at most 50 ms until the deadline.
    bool WaitForLine(const std::string& text, double seconds = 20) {
        auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        while (Find(text).empty() && SteadyClock::now() < end) Drain(50);
        // Looks once more, because the last Drain may have brought the line just as the time ran
        // out.
        return !Find(text).empty();
    }
    // Sends SIGTERM and waits for the exit; the exit status, or -1.
    int Stop(double seconds = 20) {
        kill(pid_, SIGTERM);
        auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        // Draining between the checks keeps the child from blocking on a full pipe while it writes
        // its last lines, which would hold up the exit awaited here.
        while (SteadyClock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Collects what the child wrote between the last Drain and its exit; the search
                // for "stopped" after Stop depends on it.
                Drain(0);
                // A child ended by a signal has no exit status and gives -1, the same as one that
                // outlasts the deadline. In the latter case exited_ stays false and the destructor
                // kills it.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            Drain(20);
        }
        return -1;
    }
    // Runs to the end (for short commands such as --help).
    int Wait(double seconds = 20) {
        auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        while (SteadyClock::now() < end) {
            Drain(20);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                Drain(0);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }

  private:
    // Splits one pipe's bytes into lines. Text after the last newline waits in partial and is
    // invisible to Find until its newline arrives: "ab\ncd" followed by "ef\n" gives the lines
    // "ab" and "cdef".
    struct Stream {
        int fd = -1;
        std::string partial;
        std::vector<std::string> lines;
        void Read() {
            char buf[4096];
            ssize_t n;
            // Ends on -1, when nothing is waiting for now, as well as on 0, when the child has
            // closed its end.
            while ((n = read(fd, buf, sizeof buf)) > 0) {
                partial.append(buf, static_cast<std::size_t>(n));
                std::size_t nl;
                while ((nl = partial.find('\n')) != std::string::npos) {
                    lines.push_back(partial.substr(0, nl));
                    partial.erase(0, nl + 1);
                }
            }
        }
    };
    pid_t pid_ = -1;
    bool exited_ = false;
    Stream out_, err_;
};

// Runs the real server as a child process against clients that live in the test process. The
// clients are serviced only inside WaitFor, so a test starts an action and then waits for its
// effect, on a client's recorder or in the server's output.
class ServerBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kServer) GTEST_SKIP() << "built without the server program";
        ew::Logger::SetConsole(false);
        // The pid in the name keeps test processes running side by side out of each other's
        // certificates and data; remove_all then clears what an earlier process with the same pid
        // may have left.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("emberwood-server-bin-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        // The Process objects are locals of the test body, so their children are gone before the
        // directory is removed. This also runs after a skip, when dir is still empty; with an
        // error_code remove_all reports a failure there instead of throwing.
        clients.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The client is given pointers to the recorder in its own Peer. Holding each Peer by
    // unique_ptr keeps those pointers, and the references returned here, valid when the vector
    // grows.
    Peer& NewClient() {
        auto p = std::make_unique<Peer>();
        p->client = std::make_unique<Client>();
        p->client->AddListener(&p->rec);
        p->client->SetSceneListener(&p->rec);
        clients.push_back(std::move(p));
        return *clients.back();
    }
    // Services each client, drains the server's pipes and only then asks done, so the predicate
    // sees the newest state. Without the drain a talkative server could stall on a full pipe.
    // Returns false at the deadline.
    template <class Pred>
    bool WaitFor(Process& server, Pred done, double seconds = 20) {
        auto end = SteadyClock::now() + std::chrono::duration<double>(seconds);
        while (SteadyClock::now() < end) {
            for (auto& c : clients) c->client->Service();
            server.Drain(0);
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }

    std::filesystem::path dir;
    std::vector<std::unique_ptr<Peer>> clients;
};

TEST_F(ServerBinary, HelpListsTheFlags) {
    Process p;
    ASSERT_TRUE(p.Start({kServer, "--help"}));
    EXPECT_EQ(p.Wait(), 0);
    std::string all = Join(p.out(), "\n");
    for (const char* flag : {"--bind", "--port", "--cert", "--key", "--data-dir", "--allow-ws", "--region",
                             "--player-ttl", "--empty-room-ttl", "--max-players", "--max-message", "--rate",
                             "--send-queue", "--tls-ciphers", "--max-rooms-per-connection", "--hash-threads"})
        EXPECT_NE(all.find(flag), std::string::npos) << flag;

    Process bad;
    ASSERT_TRUE(bad.Start({kServer, "--player-ttl", "-5"}));
    EXPECT_NE(bad.Wait(), 0) << "a negative time to live is refused";
}

TEST_F(ServerBinary, ServesWssAndLoopbackWsOnOnePortAndLogsEveryConnectionAndRoom) {
    Process server;
    // Port 0 has the system choose a free port, which is then read from the log. The short times
    // to live let the empty room close within the waits below, 4096 is the limit that rogue's call
    // exceeds, and the stats interval brings at least one line of figures during the run.
    ASSERT_TRUE(
        server.Start({kServer, "--port", "0", "--threads", "2", "--data-dir", dir.string(), "--player-ttl",
                      "0.5", "--empty-room-ttl", "0.5", "--max-message", "4096", "--stats-interval", "0.4"}));
    ASSERT_TRUE(server.WaitForLine("listening on 127.0.0.1 port ")) << server.AllErr();
    std::string listening = server.Find("listening on 127.0.0.1 port ");
    // " port " is six characters long, so atoi starts on the first digit of the number.
    const int port = std::atoi(listening.c_str() + listening.find(" port ") + 6);
    ASSERT_GT(port, 0);
    const std::string fpLine = server.Find("TLS certificate SHA-256 fingerprint ");
    ASSERT_FALSE(fpLine.empty()) << server.AllErr();
    const std::string fingerprint = fpLine.substr(fpLine.rfind(' ') + 1);
    // 32 bytes of two hex digits each with 31 separators between them: 32 * 3 - 1 = 95 characters.
    EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "server-cert.pem"));
    EXPECT_EQ(
        std::filesystem::status(dir / "server-key.pem").permissions() & std::filesystem::perms::others_read,
        std::filesystem::perms::none);

    // Fallback is off because the counts of wss and ws connections at the end rely on each client
    // using the protocol it is given here.
    auto settings = [&](const std::string& user, Protocol protocol) {
        ConnectSettings s;
        s.server = "127.0.0.1:" + std::to_string(port);
        s.protocol = protocol;
        s.protocolFallback = false;
        s.tls.pinnedSha256 = fingerprint;
        s.userId = user;
        s.nickname = user;
        return s;
    };
    auto& host = NewClient();
    auto& guest = NewClient();
    auto& rogue = NewClient();
    ASSERT_TRUE(host->ConnectUsingSettings(settings("host", Protocol::WebSocketSecure)));
    ASSERT_TRUE(guest->ConnectUsingSettings(settings("guest", Protocol::WebSocket)));
    ASSERT_TRUE(rogue->ConnectUsingSettings(settings("rogue", Protocol::WebSocket)));
    ASSERT_TRUE(WaitFor(server, [&] {
        return host->IsConnectedAndReady() && guest->IsConnectedAndReady() && rogue->IsConnectedAndReady();
    })) << server.AllErr();

    RoomOptions opt;
    opt.maxPlayers = 5;
    opt.password = "hunter2-secret";
    opt.customProperties = {{"hasPwd", true}};
    opt.lobbyProperties = {"hasPwd"};
    host->CreateRoom("Camp", opt);
    ASSERT_TRUE(WaitFor(server, [&] { return host->InRoom(); }));
    // A prefix of the real password must be refused like any other wrong one. It also lets the
    // single search for "hunter2" at the end cover both the wrong and the right password.
    guest->JoinRoom("Camp", "hunter2");
    ASSERT_TRUE(WaitFor(server, [&] { return guest.rec.Has("joinFailed:4:wrong password"); }));
    guest->JoinRoom("Camp", "hunter2-secret");
    rogue->JoinRoom("Camp", "hunter2-secret");
    ASSERT_TRUE(WaitFor(
        server, [&] { return guest->InRoom() && rogue->InRoom() && host->PlayerList().size() == 3; }));

    // A frame over the server's limit cuts its sender off; the room carries on.
    int fire = host->Instantiate("Fireplace", {}, {0, 0, 0, 1}, Scope::Room);
    // Put together while rogue is still in the room, as the number comes from rogue's own client.
    const std::string rogueLeft = "playerLeft:" + std::to_string(rogue->LocalActor()) + ":inactive";
    // The argument alone is 8000 bytes, well over the 4096 given with --max-message.
    rogue->RemoteCall(fire, "RPC_Big", Target::ToOthers, {std::string(8000, 'x')});
    // Either ending counts: the client may learn the server's reason or merely find the connection
    // gone.
    auto rogueCut = [&] {
        return rogue.rec.Has("disconnected:server disconnect") ||
               rogue.rec.Has("disconnected:connection lost");
    };
    ASSERT_TRUE(WaitFor(server, [&] { return host.rec.Has(rogueLeft) && rogueCut(); }))
        << server.AllErr() << "\n"
        << Join(host.rec.lines, "\n") << "\n"
        << Join(rogue.rec.lines, "\n");
    host->RemoteCall(fire, "RPC_SetFuel", Target::ToOthersBuffered, {Value(15.0f)});
    ASSERT_TRUE(WaitFor(server, [&] { return guest.rec.Has("rpc:1001:RPC_SetFuel(15f) from 1 master"); }));
    // RPC_SetFuel was sent after rogue had been cut off and has arrived, so a relayed RPC_Big
    // would be in guest's record by now.
    for (auto& l : guest.rec.lines) EXPECT_EQ(l.find("RPC_Big"), std::string::npos);

    // With rogue cut off, guest and host are the last to go; once they have left and the times to
    // live have run out, the room closes.
    guest->Disconnect();
    host->LeaveRoom();
    ASSERT_TRUE(WaitFor(server, [&] { return host.rec.Has("left"); }));
    host->Disconnect();
    ASSERT_TRUE(server.WaitForLine("room closed \"Camp\"")) << server.AllErr();
    // Counts stderr lines that contain text and end in suffix. The size check comes first so that
    // the subtraction cannot wrap on a short line. A line ending in " wss" is not counted for "
    // ws", since its last three characters are "wss".
    auto count = [&](const std::string& text, const std::string& suffix = "") {
        int n = 0;
        for (auto& l : server.err())
            n += l.find(text) != std::string::npos && l.size() >= suffix.size() &&
                 l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
        return n;
    };
    // Waiting for all three before Stop shows that the lines come from the clients' own departures
    // and not from the shutdown.
    ASSERT_TRUE(WaitFor(server, [&] { return count("] disconnect 127.0.0.1:") == 3; })) << server.AllErr();
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_FALSE(server.Find("stopped").empty());

    const std::string log = server.AllErr();
    EXPECT_EQ(count("] connect 127.0.0.1:", " wss"), 1) << log;
    EXPECT_EQ(count("] connect 127.0.0.1:", " ws"), 2) << log;
    EXPECT_EQ(count("room created \"Camp\" by host (max 5, password)"), 1) << log;
    EXPECT_EQ(count("room closed \"Camp\""), 1) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << "no password in the log";
    EXPECT_NE(log.find("[server] stats: "), std::string::npos) << "figures are logged at the set interval";
    EXPECT_NE(log.find(" messages/s out, relay p50 "), std::string::npos);
}

TEST_F(ServerBinary, TheConnectionCapIsLoweredToTheOpenFileLimitWithAWarningAndABadCipherListStopsTheStart) {
    Process server;
    // The limit is lowered in the shell, so the test process keeps its own. exec replaces the
    // shell with the server under the same pid: the SIGTERM from Stop then reaches the server, and
    // the exit status is the server's.
    const std::string cmd = "ulimit -n 512 && exec " + std::string(kServer) +
                            " --port 0 --no-tls --threads 1 --data-dir " + dir.string();
    ASSERT_TRUE(server.Start({"/bin/sh", "-c", cmd}));
    ASSERT_TRUE(server.WaitForLine("listening on 127.0.0.1 port ")) << server.AllErr();
    // The command does not set --max-connections, so 50000 is the program's own default. Of the
    // 512 descriptors 80 are held back, which leaves 432.
    EXPECT_NE(
        server.Find("--max-connections 50000 is above what the open-file limit (512) allows; serving at "
                    "most 432 connections"),
        "")
        << server.AllErr();
    EXPECT_EQ(server.Stop(), 0);

    // TLS stays on in this run, unlike the one above, so the cipher list is put to use and the
    // unknown name ends the start.
    Process bad;
    ASSERT_TRUE(
        bad.Start({kServer, "--port", "0", "--data-dir", dir.string(), "--tls-ciphers", "NO-SUCH-SUITE"}));
    EXPECT_NE(bad.Wait(), 0);
}

}  // namespace
