#pragma once
// A redis-server of the test's own, on a free loopback port, gone with the fixture. Tests that need one
// skip with a clear message when the binary is missing (scripts/setup installs it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "cluster/Redis.h"

namespace nettest {

inline std::string FindRedisServer() {
    for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server", "/usr/sbin/redis-server"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

using net::FreeLoopbackPort;

class RedisProcess {
  public:
    // Starts one; false when it does not answer (the port taken meanwhile, ...).
    bool Start(const std::string& binary, const std::vector<std::string>& extra = {}) {
        port = FreeLoopbackPort();
        std::vector<std::string> args{
            binary,         "--port", std::to_string(port), "--bind", "127.0.0.1",  "--save", "",
            "--appendonly", "no",     "--daemonize",        "no",     "--loglevel", "warning"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Up when it answers a PING (whatever its password says).
        net::cluster::RedisEndpoint ep;
        ep.port = port;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            net::cluster::RedisConnection c(ep);
            if (c.Connect(nullptr) && c.Command({"PING"})) return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::yield();
        }
        Stop();
        return false;
    }
    ~RedisProcess() { Stop(); }
    void Stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port); }
    pid_t pid = -1;
    uint16_t port = 0;
};

// Gives each test a running redis-server, or skips it.
class WithRedis : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = FindRedisServer();
        if (bin.empty()) GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";
        bool up = false;
        for (int attempt = 0; attempt < 3 && !up; ++attempt) up = redis.Start(bin, ExtraArgs());
        ASSERT_TRUE(up) << "redis-server did not start";
    }
    virtual std::vector<std::string> ExtraArgs() { return {}; }
    net::cluster::RedisEndpoint Endpoint() const {
        net::cluster::RedisEndpoint ep;
        ep.port = redis.port;
        return ep;
    }
    RedisProcess redis;
};

}  // namespace nettest
