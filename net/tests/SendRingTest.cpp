// The send ring on socket pairs: the sends of one submit reach their own sockets, each with what the
// kernel took (all of it, a short count, or -EAGAIN for a full socket), and their callbacks run in the
// order they were queued.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "SendRing.h"

namespace {

struct Pair {
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
            fcntl(a, F_SETFL, O_NONBLOCK);
            fcntl(b, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pair() {
        close(a);
        close(b);
    }
    std::string ReadAll() const { return ReadFrom(b); }
    static std::string ReadFrom(int fd) {
        std::string out;
        char buf[65536];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
};

struct Record final : net::SendRing::Done {
    Record(std::vector<std::pair<int, int>>& log, int id, const int& fd) : log(log), id(id), fd(fd) {}
    int Handle() const override { return fd; }
    void Sent(int result) override { log.emplace_back(id, result); }
    std::vector<std::pair<int, int>>& log;
    int id;
    const int& fd;  // read at the submit, as a socket's would be
};

TEST(SendRing, TheSendsOfOneSubmitReachTheirSocketsWithWhatTheKernelTook) {
    net::SendRing ring;
    if (!ring.Open(4)) GTEST_SKIP() << "no io_uring here";  // fewer entries than sends: several rounds
    std::vector<Pair> pairs(6);
    // The last socket is full before the submit: its send must come back as -EAGAIN, nothing sent.
    const Pair& full = pairs.back();
    const std::string filler(4096, 'f');
    std::size_t filled = 0;
    for (ssize_t n; (n = write(full.a, filler.data(), filler.size())) > 0;)
        filled += static_cast<std::size_t>(n);
    ASSERT_GT(filled, 0u);

    std::vector<std::string> heads, bodies;
    for (int i = 0; i < 6; ++i) {
        heads.push_back("head" + std::to_string(i) + ":");
        bodies.push_back(std::string(100 + i, static_cast<char>('a' + i)));
    }
    std::vector<std::pair<int, int>> log;
    for (int i = 0; i < 6; ++i) {
        iovec pieces[2] = {{heads[i].data(), heads[i].size()}, {bodies[i].data(), bodies[i].size()}};
        ring.Queue(pieces, 2, std::make_unique<Record>(log, i, pairs[static_cast<std::size_t>(i)].a));
    }
    EXPECT_FALSE(ring.empty());
    ring.Submit();
    EXPECT_TRUE(ring.empty());
    ASSERT_EQ(log.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(log[static_cast<std::size_t>(i)].first, i) << "in the order queued";
        if (i == 5) {
            EXPECT_EQ(log[5].second, -EAGAIN);
            EXPECT_EQ(pairs[5].ReadAll().size(), filled) << "nothing added to the full socket";
            continue;
        }
        EXPECT_EQ(log[static_cast<std::size_t>(i)].second,
                  static_cast<int>(heads[i].size() + bodies[i].size()));
        EXPECT_EQ(pairs[static_cast<std::size_t>(i)].ReadAll(), heads[i] + bodies[i]);
    }
}

TEST(SendRing, ASendLargerThanTheSocketTakesComesBackShortAndAClosedPeerAsAnError) {
    net::SendRing ring;
    if (!ring.Open(8)) GTEST_SKIP() << "no io_uring here";
    Pair small, gone;
    int size = 4096;
    setsockopt(small.a, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    close(gone.b);
    gone.b = -1;
    const std::string big(1 << 20, 'x'), word = "hello";
    std::vector<std::pair<int, int>> log;
    iovec one = {const_cast<char*>(big.data()), big.size()};
    ring.Queue(&one, 1, std::make_unique<Record>(log, 0, small.a));
    iovec two = {const_cast<char*>(word.data()), word.size()};
    ring.Queue(&two, 1, std::make_unique<Record>(log, 1, gone.a));
    ring.Submit();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_GT(log[0].second, 0);
    EXPECT_LT(log[0].second, static_cast<int>(big.size()));
    EXPECT_EQ(small.ReadAll(), big.substr(0, static_cast<std::size_t>(log[0].second)));
    EXPECT_EQ(log[1].second, -EPIPE);
}

// A socket closed after its send was queued: its descriptor may be another connection's by the submit,
// so the send goes nowhere and fails, and the sends around it are not disturbed.
TEST(SendRing, ASocketClosedBeforeTheSubmitGetsNothingAndFails) {
    net::SendRing ring;
    if (!ring.Open(8)) GTEST_SKIP() << "no io_uring here";
    Pair before, closed, after;
    const std::string a = "first", b = "lost", c = "third";
    std::vector<std::pair<int, int>> log;
    iovec pa = {const_cast<char*>(a.data()), a.size()}, pb = {const_cast<char*>(b.data()), b.size()},
          pc = {const_cast<char*>(c.data()), c.size()};
    ring.Queue(&pa, 1, std::make_unique<Record>(log, 0, before.a));
    ring.Queue(&pb, 1, std::make_unique<Record>(log, 1, closed.a));
    ring.Queue(&pc, 1, std::make_unique<Record>(log, 2, after.a));
    // Closed, and its number given to a new socket, as a connection accepted meanwhile would take it.
    const int number = closed.a;
    close(closed.a);
    closed.a = -1;
    Pair reused;
    ASSERT_TRUE(reused.a == number || reused.b == number) << "the lowest free descriptor is reused";
    ring.Submit();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], std::make_pair(0, static_cast<int>(a.size())));
    EXPECT_EQ(log[1], std::make_pair(1, -EBADF));
    EXPECT_EQ(log[2], std::make_pair(2, static_cast<int>(c.size())));
    EXPECT_EQ(before.ReadAll(), a);
    EXPECT_EQ(after.ReadAll(), c);
    EXPECT_EQ(Pair::ReadFrom(reused.a) + Pair::ReadFrom(reused.b), "") << "nothing for the new socket";
}

}  // namespace
