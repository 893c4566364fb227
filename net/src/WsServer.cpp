// WebSocket server for the room service (Boost.Beast). Each I/O thread runs its own I/O context and a
// connection lives on one of them, so the messages of one connection reach the service one at a time;
// rooms guard themselves with their own locks (see RoomService.h). Sending never blocks a room: each
// connection has a bounded queue, and a client that lets it overflow is closed with the cause "send
// queue full".
//
// The send path is built for many small messages. A connection's queue is touched only by its own
// thread, so it takes no lock. An I/O thread works in passes: it runs every handler that is ready (the
// reads that came in, the writes that finished, what other threads handed over), then flushes. What a
// handler delivers to a connection of another thread waits in the handler's thread and goes over in one
// hand-over per thread at the flush; a connection starts writing then too, so what a pass gathered for
// it goes out as one frame in one write.
#include "net/WsServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include <engine/Clock.h>

#include "NetLog.h"
#include "SendRing.h"
#include "ServerGuards.h"
#include "Tls.h"
#include "cluster/ClusterNode.h"
#include "net/Types.h"
#include "ops/HttpOps.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// A few threads for work too slow for the I/O threads (password key derivations). Jobs wait in order;
// Stop ends the threads and drops what has not run.
class WorkPool {
  public:
    explicit WorkPool(int threads) : wanted_(std::max(threads, 1)) {}
    ~WorkPool() { Stop(); }
    void Start() {
        std::lock_guard lock(mu_);
        stopping_ = false;
        for (int i = static_cast<int>(threads_.size()); i < wanted_; ++i)
            threads_.emplace_back([this] { Run(); });
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(mu_);
            if (stopping_) return;
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }
    void Stop() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
        std::lock_guard lock(mu_);
        dropped.swap(jobs_);
    }

  private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    const int wanted_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

uint64_t OpenFileLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<uint64_t>(rl.rlim_cur);
}

// The options as the server runs with them: the connection cap within the open-file limit and the room
// service's limits in line with the send queue, each change logged.
ServerOptions Prepared(ServerOptions o) {
    std::string warning;
    o.maxConnections = ClampConnections(o.maxConnections, OpenFileLimit(), &warning);
    if (!warning.empty()) NetWarning("[server] " + warning);
    for (auto& line : o.service.Consistent(o.sendQueueBytes)) NetWarning("[server] limits: " + line);
    return o;
}

}  // namespace

struct WsServer::Impl {
    ServerOptions opt;
    ew::RealClock clock;
    // In a cluster: set up before the rooms (it hooks into them), stopped before them.
    std::unique_ptr<cluster::ClusterNode> clusterNode;
    // The order matters when the server goes (reverse order, all threads stopped): the rooms let go of
    // their connections first, while every I/O context still stands; then the first context, whose
    // pending accept holds a socket of a pooled one; then the pool. The connection count and the TLS
    // context outlive them all.
    std::atomic<int> connections{0};
    std::atomic<std::size_t> queuedTotal{0};  // bytes waiting in all connections' send queues

    // A connection with a session. The two hold each other (the connection its session, the session
    // its endpoint) until the connection ends and reports the close to the rooms. Stop ends the ones
    // still open that way, or they would outlive the server.
    class Connection : public room::Endpoint {
      public:
        // With every I/O thread stopped: the connection ends as if its peer had gone.
        virtual void EndWithServer() = 0;
        // On the connection's own thread: queue one message (`stamp`: when the frame that caused it was
        // read, 0 when not sampled), start writing what is queued, close after what is queued.
        virtual void Take(std::shared_ptr<const std::string> bytes, int64_t stamp) = 0;
        virtual void StartWrite() = 0;
        virtual void CloseHere(const std::string& cause) = 0;
    };

    // Relay times, from the frame that brought a message in to the write that took it out to a
    // recipient (a sample of one message in eight), and message counts, for the periodic stats line.
    // One per I/O thread, so that counting touches no line another thread writes.
    struct Relay {
        static constexpr int kBucketNs = 25'000;
        static constexpr int kBuckets = 4000;  // up to 100 ms; the last bucket holds everything slower
        std::array<std::atomic<uint64_t>, kBuckets + 1> buckets{};
        std::atomic<uint64_t> framesIn{0}, messagesOut{0};
        void Add(int64_t ns) {
            auto b = std::clamp<int64_t>(ns / kBucketNs, 0, kBuckets);
            buckets[static_cast<std::size_t>(b)].fetch_add(1, std::memory_order_relaxed);
        }
    };

    // One I/O thread: its context, what its handlers delivered to connections of other threads (handed
    // over when the handlers that are ready have run), its connections with something new to write,
    // and its share of the figures. Only its own thread touches the outbox and the list.
    struct alignas(64) IoThread {
        struct Item {
            std::shared_ptr<Connection> to;
            std::shared_ptr<const std::string> bytes;  // a message, or the cause of a close
            int64_t stamp;
            bool close = false;
        };
        Impl* server = nullptr;
        std::size_t index = 0;
        asio::io_context* ctx = nullptr;
        std::vector<std::vector<Item>> outbox;  // by destination thread
        std::vector<std::shared_ptr<Connection>> toWrite;
        // The writes of the open connections, submitted together at the flush (when the system gives
        // the thread a ring).
        SendRing ring;
        bool toFlush = false;  // something in the outbox, in `toWrite` or in the ring
        Relay relay;
        // For placing new connections (the acceptor's thread only): how busy the thread was over the
        // last measurement and how many connections it was given since.
        clockid_t cpuClock{};  // set by the thread itself, before `cpuClockSet`
        std::atomic<bool> cpuClockSet{false};
        bool hasCpuClock = false;
        double cpuSeconds = 0, busy = 0;
        int placedSince = 0;

        void Hand(std::size_t thread, Item item) {
            outbox[thread].push_back(std::move(item));
            toFlush = true;
        }
        void WantsWrite(std::shared_ptr<Connection> c) {
            toWrite.push_back(std::move(c));
            toFlush = true;
        }
        void QueueSend(const iovec* pieces, unsigned n, std::unique_ptr<SendRing::Done> done) {
            ring.Queue(pieces, n, std::move(done));
            toFlush = true;
        }
        // The thread's loop: a pass runs the handlers that are ready (the reads that came in, the writes
        // that finished, what other threads handed over) until none is left or the pass has lasted
        // kPassNs, then flushes. So everything a pass delivered to one connection goes out in one write,
        // and a connection gets at most one write a pass. A pass is short while the thread keeps up: it
        // ends as soon as nothing is ready. It grows only while work keeps coming in faster than the
        // thread gets through it, and then fewer, larger writes are what lets it catch up (a write costs
        // about the same for one message as for twenty). The bound keeps a write from waiting longer
        // than a frame of a 60 Hz game.
        static constexpr int64_t kPassNs = 16'000'000;
        void Run();
        void Flush();
    };
    std::vector<std::unique_ptr<IoThread>> io;  // io[0] runs `ioc`; set up by Start
    // Connections between their session's start and their end. A connection here is alive: its session
    // holds it.
    std::mutex liveMu;
    std::unordered_set<Connection*> live;
    void Track(Connection* c) {
        std::lock_guard lock(liveMu);
        live.insert(c);
    }
    void Untrack(Connection* c) {
        std::lock_guard lock(liveMu);
        live.erase(c);
    }
    std::unique_ptr<ssl::context> tlsCtx;
    // One I/O context per thread: a connection lives on one of them (chosen in turn), so its handlers
    // never contend with other threads for a shared queue.
    std::vector<std::unique_ptr<asio::io_context>> pool;
    asio::io_context ioc{1};  // the acceptor and the ticker, and the first share of the connections
    WorkPool hashPool;        // key derivations; stopped before the rooms go
    room::RoomService service;
    // Connections fill the threads in order: a new one goes to the first thread that was less than half
    // busy lately and has not just been given a burst of others; when every thread is that busy, to the
    // least busy. A lightly loaded server so keeps its connections, and each room, on few threads, with
    // few hand-overs between them, and it spreads them as the load grows.
    std::size_t nextThread = 0;
    static constexpr double kFullBusy = 0.5;
    // Connections given to one thread between two measurements. Even at the heaviest traffic a game
    // room makes (about 160 messages a second to each member), 128 connections get some 20,000
    // messages a second, a tenth to a fifth of a thread: a burst of connections that turn busy later
    // does not swamp the thread they landed on, and a light server keeps its rooms on few threads.
    static constexpr int kPlaceBurst = 128;
    IoThread& PlaceConnection() {
        if (!opt.fillThreads) return *io[nextThread++ % io.size()];
        for (auto& t : io)
            if (t->busy < kFullBusy && t->placedSince < kPlaceBurst) {
                ++t->placedSince;
                return *t;
            }
        IoThread* best = io.front().get();
        for (auto& t : io)
            if (t->busy + 0.01 * t->placedSince < best->busy + 0.01 * best->placedSince) best = t.get();
        ++best->placedSince;
        return *best;
    }
    // How busy each I/O thread was since the last call (its CPU time over the time passed).
    double lastMeasure = -1;
    void MeasureThreads() {
        const double now = clock.Now();
        const double span = lastMeasure < 0 ? 0 : now - lastMeasure;
        lastMeasure = now;
        for (auto& t : io) {
            timespec ts{};
            if (!t->cpuClockSet.load(std::memory_order_acquire) || clock_gettime(t->cpuClock, &ts) != 0)
                continue;
            const double cpu = static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
            if (t->hasCpuClock && span > 0) t->busy = std::clamp((cpu - t->cpuSeconds) / span, 0.0, 1.0);
            t->cpuSeconds = cpu;
            t->hasCpuClock = true;
            t->placedSince = 0;
        }
    }
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> ticker;
    std::string fingerprint;
    std::vector<std::thread> threads;
    uint16_t boundPort = 0;
    std::atomic<bool> running{false};

    double lastStats = -1;
    // The relay figures only grow (the metrics page reads them); the stats line takes the differences
    // since the previous line.
    std::vector<uint64_t> lastBuckets = std::vector<uint64_t>(Relay::kBuckets + 1);
    uint64_t lastFramesIn = 0, lastMessagesOut = 0;
    // Connections refused before they reach the rooms, by cause, and clients closed as too slow.
    mutable std::mutex refusedMu;
    std::map<std::string, uint64_t> refusedBy;
    std::atomic<uint64_t> sendQueueCloses{0};
    void CountRefused(const std::string& cause) {
        std::lock_guard lock(refusedMu);
        ++refusedBy[cause];
    }
    ops::MetricsSnapshot Snapshot() const;
    // The relay figures of all I/O threads together, since the start.
    void SumRelay(std::vector<uint64_t>& buckets, uint64_t& in, uint64_t& out) const {
        buckets.assign(Relay::kBuckets + 1, 0);
        in = out = 0;
        for (auto& t : io) {
            for (std::size_t i = 0; i < buckets.size(); ++i)
                buckets[i] += t->relay.buckets[i].load(std::memory_order_relaxed);
            in += t->relay.framesIn.load(std::memory_order_relaxed);
            out += t->relay.messagesOut.load(std::memory_order_relaxed);
        }
    }

    explicit Impl(ServerOptions o)
        : opt(Prepared(std::move(o))),
          clusterNode(MakeNode(opt)),
          hashPool(opt.hashThreads),
          service(HashOffThreads(opt.service), clock) {}
    static std::unique_ptr<cluster::ClusterNode> MakeNode(ServerOptions& o) {
        if (o.cluster.directory.empty()) return nullptr;
        auto node = std::make_unique<cluster::ClusterNode>(o.cluster);
        node->Hook(o.service);
        return node;
    }
    room::ServiceConfig HashOffThreads(room::ServiceConfig c) {
        c.runHash = [this](std::function<void()> job) { hashPool.Post(std::move(job)); };
        return c;
    }

    void Accept();
    AcceptBackoff acceptBackoff;  // acceptor's context only
    std::optional<asio::steady_timer> acceptRetry;
    void Tick() {
        ticker->expires_after(std::chrono::milliseconds(200));
        ticker->async_wait([this](beast::error_code ec) {
            if (ec) return;
            MeasureThreads();
            service.Tick();
            const double now = clock.Now();
            if (lastStats < 0) lastStats = now;
            if (opt.statsInterval > 0 && now - lastStats >= opt.statsInterval - 0.1) {
                LogStats(now - lastStats);
                lastStats = now;
            }
            Tick();
        });
    }
    void LogStats(double seconds) {
        std::vector<uint32_t> snap(Relay::kBuckets + 1);
        uint64_t total = 0, in = 0, out = 0;
        std::vector<uint64_t> now;
        SumRelay(now, in, out);
        for (std::size_t i = 0; i < snap.size(); ++i) {
            total += snap[i] = static_cast<uint32_t>(now[i] - lastBuckets[i]);
            lastBuckets[i] = now[i];
        }
        auto pct = [&](double p) {
            if (total == 0) return 0.0;
            uint64_t want = static_cast<uint64_t>(p * static_cast<double>(total - 1)) + 1, seen = 0;
            for (std::size_t i = 0; i < snap.size(); ++i)
                if ((seen += snap[i]) >= want) return (static_cast<double>(i) + 0.5) * Relay::kBucketNs / 1e6;
            return Relay::kBuckets * Relay::kBucketNs / 1e6;
        };
        auto st = service.Stats();
        char line[320];
        std::snprintf(
            line, sizeof line,
            "[server] stats: %d connections, %zu rooms, %zu members, %.0f frames/s in, %.0f messages/s out, "
            "relay p50 %.3f ms p99 %.3f ms, cache %zu entries (%zu kB)",
            connections.load(), st.rooms, st.members, static_cast<double>(in - lastFramesIn) / seconds,
            static_cast<double>(out - lastMessagesOut) / seconds, pct(0.5), pct(0.99), st.cacheEntries,
            st.cacheBytes / 1024);
        lastFramesIn = in;
        lastMessagesOut = out;
        NetInfo(line);
    }
};

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// While a connection's frame is handed to the rooms: when that frame was read (for relay times).
thread_local int64_t tFrameReadNs = 0;
thread_local uint32_t tSample = 0;
// The I/O thread this is, on the server's I/O threads (else null).
thread_local WsServer::Impl::IoThread* tIo = nullptr;

// The bytes of all send queues together are counted in steps of this size (a connection holds what its
// queue needs rounded up), so that a connection changes the shared count only when its queue grows past
// a step or drains, not for every message. The count is never below the true total.
constexpr std::size_t kQueueStep = 16 * 1024;
std::size_t RoundUpToStep(std::size_t n) {
    return (n + kQueueStep - 1) / kQueueStep * kQueueStep;
}

// A connection's socket, bound to its I/O thread's context (no type-erased executor on the hot path).
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

std::string Describe(const Socket& s) {
    beast::error_code ec;
    auto ep = s.remote_endpoint(ec);
    if (ec) return "?";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

// A connection's socket as its WebSocket (or the TLS under it) sees it. Once the connection is open,
// its writes join its thread's send ring and go to the kernel with the other writes of the flush, in one
// entry; what the kernel cannot take at once, and every write before that, goes the socket's usual way.
// Reads always do. Only one write of a connection is under way at a time (the WebSocket and TLS streams
// each keep their writes in turn), so writes leave in the order they were started.
class RingSocket {
  public:
    using executor_type = Socket::executor_type;
    using next_layer_type = Socket;
    using lowest_layer_type = Socket::lowest_layer_type;

    RingSocket(Socket s, WsServer::Impl::IoThread& home) : s_(std::move(s)), home_(&home) {}

    executor_type get_executor() noexcept { return s_.get_executor(); }
    Socket& next_layer() noexcept { return s_; }
    lowest_layer_type& lowest_layer() noexcept { return s_.lowest_layer(); }
    // From here on the writes go through the ring, when the thread has one.
    void Batch() { batched_ = home_->ring.open(); }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& b, Handler&& h) {
        return s_.async_read_some(b, std::forward<Handler>(h));
    }

    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& b, Handler&& h) {
        return asio::async_initiate<Handler, void(beast::error_code, std::size_t)>(
            [this](auto handler, const Buffers& buffers) {
                iovec pieces[SendRing::kMaxPieces];
                unsigned n = 0;
                bool fits = batched_ && home_->ring.open();
                for (auto it = asio::buffer_sequence_begin(buffers);
                     fits && it != asio::buffer_sequence_end(buffers); ++it) {
                    asio::const_buffer piece(*it);
                    if (piece.size() == 0) continue;
                    if (n == SendRing::kMaxPieces)
                        fits = false;
                    else
                        pieces[n++] = {const_cast<void*>(piece.data()), piece.size()};
                }
                if (!fits || n == 0) return s_.async_write_some(buffers, std::move(handler));
                home_->QueueSend(pieces, n,
                                 std::make_unique<RingWrite<Buffers, decltype(handler)>>(*this, buffers,
                                                                                         std::move(handler)));
            },
            h, b);
    }

  private:
    // A write in the ring. Its handler runs as a handler of the thread, like that of a write the socket
    // made: the next pass, not inside the flush.
    template <class Buffers, class Handler>
    struct RingWrite final : SendRing::Done {
        RingWrite(RingSocket& s, const Buffers& b, Handler h)
            : socket(s), buffers(b), handler(std::move(h)) {}
        // A socket closed while the write waited has given up its descriptor: the send must not go out.
        int Handle() const override { return socket.s_.is_open() ? socket.s_.native_handle() : -1; }
        void Sent(int result) override {
            if (result == -EAGAIN || result == -EWOULDBLOCK || result == 0)
                return socket.s_.async_write_some(buffers, std::move(handler));  // waits for room
            const beast::error_code ec = result < 0
                                             ? beast::error_code(-result, asio::error::get_system_category())
                                             : beast::error_code{};
            const std::size_t n = result < 0 ? 0 : static_cast<std::size_t>(result);
            auto ex = asio::get_associated_executor(handler, socket.get_executor());
            asio::post(ex, beast::bind_front_handler(std::move(handler), ec, n));
        }
        RingSocket& socket;
        Buffers buffers;
        Handler handler;
    };

    Socket s_;
    WsServer::Impl::IoThread* home_;
    bool batched_ = false;
};

// The closing steps of a WebSocket on this socket are those of the socket itself.
template <class Handler>
void async_teardown(beast::role_type role, RingSocket& s, Handler&& h) {
    websocket::async_teardown(role, s.next_layer(), std::forward<Handler>(h));
}

// A connection after its first bytes told what it speaks.
template <class Next>
constexpr bool IsTlsStream = !std::is_same_v<Next, RingSocket>;

// Closes a socket when a step of the set-up takes too long (the TLS detection and handshake, the first
// request); the step then fails. Armed again by each step, cancelled once the WebSocket is open (its own
// timeouts take over).
class Deadline {
  public:
    explicit Deadline(const Socket::executor_type& ex) : timer_(ex) {}
    template <class Owner>
    void Arm(std::chrono::seconds after, std::shared_ptr<Owner> owner, Socket& socket) {
        timer_.expires_after(after);
        timer_.async_wait(
            [this, owner = std::weak_ptr<Owner>(owner), &socket, armed = ++armed_](beast::error_code ec) {
                auto o = owner.lock();
                if (ec || !o || armed != armed_) return;  // cancelled, gone, or armed again meanwhile
                beast::error_code ignored;
                socket.close(ignored);
            });
    }
    void Cancel() {
        ++armed_;  // a wait that has expired already but not run yet must not close the socket now
        timer_.cancel();
    }

  private:
    uint64_t armed_ = 0;
    asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                               Socket::executor_type>
        timer_;
};

template <class Next>
class ServerConn final : public WsServer::Impl::Connection,
                         public std::enable_shared_from_this<ServerConn<Next>> {
  public:
    static constexpr bool kTls = IsTlsStream<Next>;
    using IoThread = WsServer::Impl::IoThread;
    template <class... Args>
    ServerConn(WsServer::Impl& srv, IoThread& home, std::string peer, Args&&... args)
        : srv_(srv),
          home_(home),
          peer_(std::move(peer)),
          ws_(std::forward<Args>(args)...),
          deadline_(beast::get_lowest_layer(ws_).get_executor()) {
        ++srv_.connections;
    }

    ~ServerConn() override {
        srv_.queuedTotal.fetch_sub(counted_, std::memory_order_relaxed);
        --srv_.connections;
    }

    void Run(beast::flat_buffer buffer) {
        buffer_ = std::move(buffer);
        if constexpr (kTls) {
            deadline_.Arm(std::chrono::seconds(10), this->shared_from_this(), beast::get_lowest_layer(ws_));
            ws_.next_layer().async_handshake(
                ssl::stream_base::server, buffer_.data(),
                [self = this->shared_from_this()](beast::error_code ec, std::size_t used) {
                    if (ec) {
                        NetWarning("[server] TLS handshake failed from " + self->peer_ + ": " + ec.message());
                        return;
                    }
                    self->buffer_.consume(used);
                    self->Accept();
                });
        } else {
            Accept();
        }
    }

    // The first request on the port: a WebSocket upgrade, or a plain GET of the operators' pages.
    void Accept() {
        deadline_.Arm(std::chrono::seconds(15), this->shared_from_this(), beast::get_lowest_layer(ws_));
        request_.emplace();
        request_->body_limit(0);
        http::async_read(ws_.next_layer(), buffer_, *request_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 NetWarning("[server] bad request from " + self->peer_ + ": " + ec.message());
                                 return;
                             }
                             if (websocket::is_upgrade(self->request_->get())) return self->Upgrade();
                             self->AnswerHttp();
                         });
    }

    void AnswerHttp() {
        const auto& req = request_->get();
        auto a = ops::Answer(std::string_view(req.method_string().data(), req.method_string().size()),
                             std::string_view(req.target().data(), req.target().size()), srv_.Snapshot());
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status),
                                                                       req.version());
        res->set(http::field::server, "emberwood-server");
        res->set(http::field::content_type, a.contentType);
        res->keep_alive(false);
        if (req.method() != http::verb::head) res->body() = std::move(a.body);
        res->prepare_payload();
        http::async_write(ws_.next_layer(), *res,
                          [self = this->shared_from_this(), res](beast::error_code, std::size_t) {
                              beast::error_code ec;
                              self->deadline_.Cancel();
                              beast::get_lowest_layer(self->ws_).shutdown(tcp::socket::shutdown_both, ec);
                              beast::get_lowest_layer(self->ws_).close(ec);
                          });
    }

    void Upgrade() {
        deadline_.Cancel();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(15);
        t.idle_timeout = std::chrono::milliseconds(static_cast<int64_t>(srv_.opt.idleTimeout * 1000));
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.read_message_max(srv_.opt.maxMessageBytes);
        ws_.binary(true);
        ws_.auto_fragment(false);  // a batch goes out as one frame in one write, not in 4 kB pieces
        ws_.async_accept(request_->get(), [self = this->shared_from_this()](beast::error_code ec) {
            self->request_.reset();
            self->buffer_.consume(self->buffer_.size());
            if (ec) {
                NetWarning("[server] handshake failed from " + self->peer_ + ": " + ec.message());
                return;
            }
            NetInfo("[server] connect " + self->peer_ + (kTls ? " wss" : " ws"));
            self->Ring().Batch();
            self->session_ = self->srv_.service.Attach(self->shared_from_this());
            self->srv_.Track(self.get());
            self->Read();
        });
    }

    // Called by the rooms, from any thread. On this connection's thread the message is queued at once;
    // from another I/O thread it waits there and comes over with the others for this thread (see
    // IoThread); from elsewhere it is posted. Either way the messages of one sender keep their order.
    void Deliver(std::shared_ptr<const std::string> bytes) override {
        const bool sample = (++tSample & 7) == 0;
        const int64_t stamp = sample ? (tFrameReadNs ? tFrameReadNs : NowNs()) : 0;
        IoThread* here = tIo;
        if (here == &home_) return Take(std::move(bytes), stamp);
        if (here && here->server == &srv_)
            return here->Hand(home_.index, {this->shared_from_this(), std::move(bytes), stamp});
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), bytes = std::move(bytes),
                                        stamp]() mutable { self->Take(std::move(bytes), stamp); });
    }

    // On this connection's thread: queues the message within the bounds, or closes a client too slow.
    void Take(std::shared_ptr<const std::string> bytes, int64_t stamp) override {
        if (closing_ || overflow_) return;
        const std::size_t n = bytes->size();
        const std::size_t mine = pendingBytes_ + inFlight_;
        // Over its own bound, or, while all queues together are over theirs, holding more than a
        // sixteenth of its own: too slow. (Many slow clients at once must not take all memory.)
        const bool pressed =
            srv_.queuedTotal.load(std::memory_order_relaxed) - counted_ + RoundUpToStep(mine + n) >
            srv_.opt.sendQueueTotalBytes;
        if (mine + n > srv_.opt.sendQueueBytes || (pressed && mine > srv_.opt.sendQueueBytes / 16)) {
            overflow_ = true;
            return Close("send queue full (client too slow)");
        }
        pending_.push_back({std::move(bytes), stamp});
        pendingBytes_ += n;
        Count();
        if (!active_ && !wantsWrite_) {
            wantsWrite_ = true;
            home_.WantsWrite(this->shared_from_this());
        }
    }

    void StartWrite() override {
        wantsWrite_ = false;
        if (active_) return;
        active_ = true;
        Write();
    }

    // From another I/O thread the close follows the messages that thread delivered before it.
    void Close(const std::string& cause) override {
        IoThread* here = tIo;
        if (here && here != &home_ && here->server == &srv_)
            return here->Hand(
                home_.index, {this->shared_from_this(), std::make_shared<const std::string>(cause), 0, true});
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), cause] { self->CloseHere(cause); });
    }

    void CloseHere(const std::string& cause) override {
        const bool tooSlow = cause.rfind("send queue full", 0) == 0;
        if (closing_) return;
        closing_ = true;
        cause_ = cause;
        if (tooSlow) {
            pending_.clear();  // a client that cannot keep up gets nothing more
            pendingBytes_ = 0;
            Count();
            srv_.sendQueueCloses.fetch_add(1, std::memory_order_relaxed);
            // Its socket does not drain, so neither the write in flight nor a closing handshake would
            // finish: drop the connection at once. The aborted operations end in Finish.
            active_ = true;
            beast::error_code ec;
            beast::get_lowest_layer(ws_).close(ec);
            return;
        }
        // The close owns the stream once what is queued is out (Write closes when nothing is left).
        if (!active_) {
            active_ = true;
            Write();
        }
    }

    std::string Describe() const override { return peer_; }

    void Post(std::function<void()> fn) override { asio::post(ws_.get_executor(), std::move(fn)); }

    void EndWithServer() override {
        auto self = this->shared_from_this();  // the session lets go of it in Finish
        Finish("server stopped");
    }

  private:
    RingSocket& Ring() {
        if constexpr (kTls)
            return ws_.next_layer().next_layer();
        else
            return ws_.next_layer();
    }

    void Read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Finish(ec == websocket::error::closed ? "closed by client" : ec.message());
            if (!self->closing_) {
                auto data = self->buffer_.cdata();
                self->home_.relay.framesIn.fetch_add(1, std::memory_order_relaxed);
                tFrameReadNs = NowNs();
                self->srv_.service.OnMessage(
                    self->session_, std::string_view(static_cast<const char*>(data.data()), data.size()));
                tFrameReadNs = 0;
            }
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }

    // What has gathered goes out as one frame (messages back to back), up to a size that every client
    // reads (clients take frames of up to 4 MiB). Runs on this connection's thread; `active_` is set
    // while it runs.
    static constexpr std::size_t kMaxBatchBytes = 256 * 1024;
    void Write() {
        std::size_t bytes = 0;
        stamps_.clear();
        batched_ = 0;
        if (pending_.empty()) {
            if (!closing_) {
                active_ = false;
                Count();
                return;
            }
        } else if (pending_.size() == 1 ||
                   pending_.front().bytes->size() + pending_[1].bytes->size() > kMaxBatchBytes) {
            out_ = std::move(pending_.front().bytes);
            if (pending_.front().stamp) stamps_.push_back(pending_.front().stamp);
            pending_.pop_front();
            bytes = out_->size();
            batched_ = 1;
        } else {
            // Copied into one buffer kept from write to write: small messages cost a copy of their
            // bytes, not an allocation or a write each.
            batch_.clear();
            while (!pending_.empty() && batch_.size() + pending_.front().bytes->size() <= kMaxBatchBytes) {
                batch_ += *pending_.front().bytes;
                if (pending_.front().stamp) stamps_.push_back(pending_.front().stamp);
                pending_.pop_front();
                ++batched_;
            }
            bytes = batch_.size();
        }
        pendingBytes_ -= bytes;
        inFlight_ = bytes;
        if (bytes == 0) return CloseNow();  // closing, and everything queued before it is out
        auto buffer = out_ ? asio::buffer(*out_) : asio::buffer(batch_);
        ws_.async_write(buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->inFlight_ = 0;
            self->out_.reset();
            self->Count();  // a long busy spell must not keep the share of its largest queue
            if (ec) return self->Finish(ec.message());
            auto& relay = self->home_.relay;
            const int64_t now = NowNs();
            for (int64_t t : self->stamps_) relay.Add(now - t);
            relay.messagesOut.fetch_add(self->batched_, std::memory_order_relaxed);
            // What came in meanwhile goes out at the end of this pass, with whatever else the pass
            // brings for this client.
            self->active_ = false;
            if (self->pending_.empty() && !self->closing_) return;
            self->wantsWrite_ = true;
            self->home_.WantsWrite(self);
        });
    }

    // Brings this connection's share of the count of all queues in line with what it holds.
    void Count() {
        const std::size_t want = RoundUpToStep(pendingBytes_ + inFlight_);
        if (want > counted_)
            srv_.queuedTotal.fetch_add(want - counted_, std::memory_order_relaxed);
        else if (want < counted_ && (want == 0 || counted_ - want >= 2 * kQueueStep))
            srv_.queuedTotal.fetch_sub(counted_ - want, std::memory_order_relaxed);
        else
            return;
        counted_ = want;
    }

    void CloseNow() {
        if (closeSent_) return;
        closeSent_ = true;
        websocket::close_reason reason(websocket::close_code::policy_error, cause_.substr(0, 120));
        ws_.async_close(reason,
                        [self = this->shared_from_this()](beast::error_code) { self->Finish(self->cause_); });
    }

    void Finish(const std::string& why) {
        if (finished_) return;
        finished_ = true;
        if (!session_) return;
        NetInfo("[server] disconnect " + peer_ + " (" + (cause_.empty() ? why : cause_) + ")");
        srv_.Untrack(this);
        srv_.service.OnClosed(session_);
        session_.reset();
        beast::error_code ec;
        beast::get_lowest_layer(ws_).close(ec);
    }

    WsServer::Impl& srv_;
    IoThread& home_;  // the thread this connection lives on; all below is touched there only
    std::string peer_;
    websocket::stream<Next> ws_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> request_;
    room::RoomService::SessionPtr session_;
    struct Pending {
        std::shared_ptr<const std::string> bytes;
        int64_t stamp;  // when the frame that caused it was read; 0: not sampled
    };
    std::deque<Pending> pending_;
    std::vector<int64_t> stamps_;  // of the write in flight
    std::size_t batched_ = 0;      // messages in the write in flight
    std::size_t pendingBytes_ = 0, inFlight_ = 0;
    std::size_t counted_ = 0;  // this connection's share of the count of all queues
    bool active_ = false;      // a write (or the close) runs
    bool wantsWrite_ = false;  // on its thread's list of connections to start writing
    bool closing_ = false;     // nothing more is queued
    bool overflow_ = false;
    std::shared_ptr<const std::string> out_;  // a write of one message
    std::string batch_;                       // a write of several
    bool closeSent_ = false, finished_ = false;
    std::string cause_;
    Deadline deadline_;  // after `ws_`, whose socket it closes
};

// Reads the first bytes to tell TLS from plain WebSocket.
class Detector : public std::enable_shared_from_this<Detector> {
  public:
    Detector(WsServer::Impl& srv, WsServer::Impl::IoThread& home, Socket s)
        : srv_(srv), home_(home), stream_(std::move(s)), deadline_(stream_.get_executor()) {}

    void Run() {
        peer_ = Describe(stream_);
        deadline_.Arm(std::chrono::seconds(10), shared_from_this(), stream_);
        beast::async_detect_ssl(stream_, buffer_,
                                [self = shared_from_this()](beast::error_code ec, bool tls) {
                                    if (ec) return;
                                    self->Detected(tls);
                                });
    }

  private:
    void Detected(bool tls) {
        deadline_.Cancel();
        if (srv_.connections.load() >= srv_.opt.maxConnections) return Refuse("too many connections");
        if (tls) {
            if (!srv_.tlsCtx) return Refuse("no TLS here");
            auto conn = std::make_shared<ServerConn<beast::ssl_stream<RingSocket>>>(
                srv_, home_, peer_, RingSocket(std::move(stream_), home_), *srv_.tlsCtx);
            conn->Run(std::move(buffer_));
            return;
        }
        beast::error_code ec;
        auto remote = stream_.remote_endpoint(ec);
        auto address = remote.address();
        if (!ec && address.is_v6() && address.to_v6().is_v4_mapped())  // a dual-stack socket's IPv4 peer
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        bool allowed = srv_.opt.plain == PlainPolicy::Anyone ||
                       (srv_.opt.plain == PlainPolicy::Loopback && !ec && address.is_loopback());
        if (!allowed) return Refuse("plain ws not allowed");
        auto conn = std::make_shared<ServerConn<RingSocket>>(srv_, home_, peer_, std::move(stream_), home_);
        conn->Run(std::move(buffer_));
    }

    void Refuse(const std::string& why) {
        NetWarning("[server] refused " + peer_ + ": " + why);
        srv_.CountRefused(why);
        beast::error_code ec;
        stream_.shutdown(tcp::socket::shutdown_both, ec);
        stream_.close(ec);
    }

    WsServer::Impl& srv_;
    WsServer::Impl::IoThread& home_;
    Socket stream_;
    beast::flat_buffer buffer_;
    std::string peer_;
    Deadline deadline_;
};

}  // namespace

// The passes described at `kPassNs`.
void WsServer::Impl::IoThread::Run() {
    auto work = asio::make_work_guard(*ctx);  // idle until its first connection
    while (ctx->run_one() > 0) {
        // A handler that left nothing to flush (a write that finished, a timer) needs no pass: the next
        // one is waited for at once, without another look for ready work.
        if (!toFlush) continue;
        // The clock is read every few handlers: a handler takes a few microseconds at least.
        const int64_t end = NowNs() + kPassNs;
        for (unsigned n = 1; ctx->poll_one() > 0; ++n)
            if (n % 16 == 0 && NowNs() >= end) break;
        if (toFlush) Flush();
    }
}

// Hands what the thread's handlers delivered to other threads' connections over, one hand-over per
// thread, then starts the writes of its own connections with something new. Runs at the end of a pass.
void WsServer::Impl::IoThread::Flush() {
    toFlush = false;
    for (std::size_t t = 0; t < outbox.size(); ++t) {
        if (outbox[t].empty()) continue;
        asio::post(*server->io[t]->ctx, [items = std::move(outbox[t])]() mutable {
            for (auto& i : items) {
                if (i.close)
                    i.to->CloseHere(*i.bytes);
                else
                    i.to->Take(std::move(i.bytes), i.stamp);
            }
        });
        outbox[t] = {};
    }
    auto list = std::move(toWrite);
    toWrite = {};
    for (auto& c : list) c->StartWrite();
    if (!ring.empty()) ring.Submit();
}

void WsServer::Impl::Accept() {
    IoThread& home = PlaceConnection();
    acceptor->async_accept(*home.ctx, [this, &home](beast::error_code ec, Socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            acceptBackoff.Succeeded();
            socket.set_option(tcp::no_delay(true), ec);
            // Started on the connection's own thread, where all its handlers run.
            asio::post(*home.ctx, [this, &home, socket = std::move(socket)]() mutable {
                std::make_shared<Detector>(*this, home, std::move(socket))->Run();
            });
            return Accept();
        }
        // Out of file descriptors (or another failure that the next accept would meet at once):
        // wait a little, growing, and say so now and then, not for every try.
        bool log = false;
        uint64_t leftOut = 0;
        const double delay = acceptBackoff.Failed(clock.Now(), log, leftOut);
        if (log)
            NetError("[server] accept failed: " + ec.message() + " (" + std::to_string(connections.load()) +
                     " connections; retrying with a back-off" +
                     (leftOut ? ", " + std::to_string(leftOut) + " more failures since the last line" : "") +
                     ")");
        acceptRetry->expires_after(std::chrono::microseconds(static_cast<int64_t>(delay * 1e6)));
        acceptRetry->async_wait([this](beast::error_code wec) {
            if (!wec) Accept();
        });
    });
}

WsServer::WsServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
WsServer::~WsServer() {
    Stop();
}

bool WsServer::Start(std::string* error) {
    auto& I = *impl_;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        NetError("[server] " + why);
        if (I.clusterNode) I.clusterNode->Stop();
        return false;
    };
    if (I.running) return true;
    if (I.clusterNode) {
        std::string why;
        if (!cluster::ClusterNode::Check(I.opt.cluster, nullptr, &why)) return fail(why);
        auto figures = [&I, lastOut = uint64_t{0}, lastAt = I.clock.Now()]() mutable {
            std::vector<uint64_t> buckets;
            uint64_t in = 0, out = 0;
            I.SumRelay(buckets, in, out);
            const double now = I.clock.Now(), span = std::max(1e-3, now - lastAt);
            cluster::NodeFigures f{I.connections.load(), static_cast<double>(out - lastOut) / span};
            lastOut = out;
            lastAt = now;
            return f;
        };
        if (!I.clusterNode->Start(I.service, figures, &why)) return fail(why);
    }
    try {
        if (I.opt.tls) {
            std::string cert = I.opt.certFile, key = I.opt.keyFile;
            if (cert.empty() && key.empty()) {
                cert = (std::filesystem::path(I.opt.dataDir) / "server-cert.pem").string();
                key = (std::filesystem::path(I.opt.dataDir) / "server-key.pem").string();
                bool existed = std::filesystem::exists(cert) && std::filesystem::exists(key);
                std::string why;
                if (!EnsureSelfSignedCertificate(cert, key, &why)) return fail("certificate: " + why);
                if (!existed) NetInfo("[server] made a self-signed certificate " + cert);
            } else if (cert.empty() || key.empty()) {
                return fail("both a certificate and a key file are needed");
            }
            I.tlsCtx = std::make_unique<ssl::context>(ssl::context::tls_server);
            std::string why;
            if (!ConfigureServerTls(*I.tlsCtx, I.opt.tlsCiphers, &why)) return fail(why);
            I.tlsCtx->use_certificate_chain_file(cert);
            I.tlsCtx->use_private_key_file(key, ssl::context::pem);
            I.fingerprint = CertificateFingerprint(cert);
            NetInfo("[server] TLS certificate SHA-256 fingerprint " + I.fingerprint);
        }
        auto address = asio::ip::make_address(I.opt.bindAddress);
        I.acceptor.emplace(I.ioc);
        tcp::endpoint ep(address, I.opt.port);
        I.acceptor->open(ep.protocol());
        I.acceptor->set_option(asio::socket_base::reuse_address(true));
        I.acceptor->bind(ep);
        I.acceptor->listen(asio::socket_base::max_listen_connections);
        I.boundPort = I.acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        return fail(std::string("cannot start: ") + e.what());
    }
    int n = I.opt.threads > 0 ? I.opt.threads
                              : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    I.pool.clear();
    for (int i = 1; i < n; ++i) I.pool.push_back(std::make_unique<asio::io_context>(1));
    I.io.clear();
    for (int i = 0; i < n; ++i) {
        auto t = std::make_unique<Impl::IoThread>();
        t->server = &I;
        t->index = static_cast<std::size_t>(i);
        t->ctx = i == 0 ? &I.ioc : I.pool[static_cast<std::size_t>(i - 1)].get();
        t->outbox.resize(static_cast<std::size_t>(n));
        I.io.push_back(std::move(t));
    }
    I.ticker.emplace(I.ioc);
    I.acceptRetry.emplace(I.ioc);
    I.hashPool.Start();
    I.Accept();
    I.Tick();
    I.running = true;
    for (auto& t : I.io) {
        I.threads.emplace_back([t = t.get()] {
            tIo = t;
            // Room for the writes of a flush of a few hundred connections in one entry; more go in
            // several.
            if (t->server->opt.sendRing && !t->ring.Open(1024) && t->index == 0)  // said once
                NetWarning("[server] no io_uring on this system; every write is a system call of its own");
            if (pthread_getcpuclockid(pthread_self(), &t->cpuClock) == 0)
                t->cpuClockSet.store(true, std::memory_order_release);
            t->Run();
            tIo = nullptr;
        });
    }
    return true;
}

void WsServer::Stop() {
    auto& I = *impl_;
    if (!I.running) return;
    I.running = false;
    if (I.clusterNode) I.clusterNode->Stop();
    asio::post(I.ioc, [&I] {
        beast::error_code ec;
        I.acceptor->close(ec);
        I.ticker->cancel();
        I.acceptRetry->cancel();
    });
    I.ioc.stop();
    for (auto& c : I.pool) c->stop();
    for (auto& t : I.threads) t.join();
    I.threads.clear();
    // What the threads were about to hand over or write goes (the connections stay with their sessions).
    for (auto& t : I.io) {
        for (auto& box : t->outbox) box.clear();
        t->toWrite.clear();
        t->ring.Clear();
        t->toFlush = false;
    }
    I.hashPool.Stop();
    // No handler runs now. The connections still open end here; what their pending operations hold
    // goes with the I/O contexts.
    std::unordered_set<Impl::Connection*> open;
    {
        std::lock_guard lock(I.liveMu);
        open.swap(I.live);
    }
    for (auto* c : open) c->EndWithServer();
}

ops::MetricsSnapshot WsServer::Impl::Snapshot() const {
    ops::MetricsSnapshot m;
    const auto st = service.Stats();
    m.connections = connections.load();
    m.accepting = running && m.connections < opt.maxConnections;
    m.rooms = st.rooms;
    m.members = st.members;
    m.sessions = st.sessions;
    SumRelay(m.relayBuckets, m.messagesIn, m.messagesOut);
    m.sendQueueCloses = sendQueueCloses.load(std::memory_order_relaxed);
    m.relayBucketSeconds = Relay::kBucketNs / 1e9;
    for (auto& [code, n] : service.Refusals())
        m.refusals.emplace_back(ErrorMessage(static_cast<ErrorCode>(code)), n);
    std::lock_guard lock(refusedMu);
    for (auto& [cause, n] : refusedBy) m.refusals.emplace_back(cause, n);
    return m;
}

uint16_t WsServer::port() const {
    return impl_->boundPort;
}
std::string WsServer::Fingerprint() const {
    return impl_->fingerprint;
}
room::ServiceStats WsServer::Stats() const {
    return impl_->service.Stats();
}

}  // namespace net
