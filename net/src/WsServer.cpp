// WebSocket server for the room service (Boost.Beast). Each connection runs on its own strand, so the
// messages of one connection reach the service one at a time; rooms guard themselves with their own
// locks (see RoomService.h). Sending never blocks a room: each connection has a bounded queue, and a
// client that lets it overflow is closed with the cause "send queue full".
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

#include <algorithm>
#include <array>
#include <atomic>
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
    };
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
    asio::io_context ioc;  // the acceptor and the ticker, and the first share of the connections
    room::RoomService service;
    std::size_t nextContext = 0;
    asio::io_context& NextContext() {
        if (pool.empty()) return ioc;
        std::size_t i = nextContext++ % (pool.size() + 1);
        return i == 0 ? ioc : *pool[i - 1];
    }
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> ticker;
    std::string fingerprint;
    std::vector<std::thread> threads;
    uint16_t boundPort = 0;
    std::atomic<bool> running{false};

    // Relay times, from the frame that brought a message in to the write that took it out to a
    // recipient (a sample of one message in eight), and message counts, for the periodic stats line.
    struct Relay {
        static constexpr int kBucketNs = 25'000;
        static constexpr int kBuckets = 4000;  // up to 100 ms; the last bucket holds everything slower
        std::array<std::atomic<uint64_t>, kBuckets + 1> buckets{};
        std::atomic<uint64_t> framesIn{0}, messagesOut{0};
        void Add(int64_t ns) {
            auto b = std::clamp<int64_t>(ns / kBucketNs, 0, kBuckets);
            buckets[static_cast<std::size_t>(b)].fetch_add(1, std::memory_order_relaxed);
        }
    } relay;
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

    explicit Impl(ServerOptions o)
        : opt(std::move(o)), clusterNode(MakeNode(opt)), service(opt.service, clock) {}
    static std::unique_ptr<cluster::ClusterNode> MakeNode(ServerOptions& o) {
        if (o.cluster.directory.empty()) return nullptr;
        auto node = std::make_unique<cluster::ClusterNode>(o.cluster);
        node->Hook(o.service);
        return node;
    }

    void Accept();
    void Tick() {
        ticker->expires_after(std::chrono::milliseconds(200));
        ticker->async_wait([this](beast::error_code ec) {
            if (ec) return;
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
        uint64_t total = 0;
        for (std::size_t i = 0; i < snap.size(); ++i) {
            const uint64_t now = relay.buckets[i].load(std::memory_order_relaxed);
            total += snap[i] = static_cast<uint32_t>(now - lastBuckets[i]);
            lastBuckets[i] = now;
        }
        const uint64_t in = relay.framesIn.load(), out = relay.messagesOut.load();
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

std::string Describe(const tcp::socket& s) {
    beast::error_code ec;
    auto ep = s.remote_endpoint(ec);
    if (ec) return "?";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

// A connection after its first bytes told what it speaks.
template <class Next>
constexpr bool IsTlsStream = !std::is_same_v<Next, beast::tcp_stream>;

template <class Next>
class ServerConn final : public WsServer::Impl::Connection,
                         public std::enable_shared_from_this<ServerConn<Next>> {
  public:
    static constexpr bool kTls = IsTlsStream<Next>;
    template <class... Args>
    ServerConn(WsServer::Impl& srv, std::string peer, Args&&... args)
        : srv_(srv), peer_(std::move(peer)), ws_(std::forward<Args>(args)...) {
        ++srv_.connections;
    }

    ~ServerConn() override {
        srv_.queuedTotal.fetch_sub(pendingBytes_, std::memory_order_relaxed);
        --srv_.connections;
    }

    void Run(beast::flat_buffer buffer) {
        buffer_ = std::move(buffer);
        if constexpr (kTls) {
            beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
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
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(15));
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
        http::async_write(
            ws_.next_layer(), *res, [self = this->shared_from_this(), res](beast::error_code, std::size_t) {
                beast::error_code ec;
                beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
                beast::get_lowest_layer(self->ws_).socket().close(ec);
            });
    }

    void Upgrade() {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(15);
        t.idle_timeout = std::chrono::milliseconds(static_cast<int64_t>(srv_.opt.idleTimeout * 1000));
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.read_message_max(srv_.opt.maxMessageBytes);
        ws_.binary(true);
        ws_.async_accept(request_->get(), [self = this->shared_from_this()](beast::error_code ec) {
            self->request_.reset();
            self->buffer_.consume(self->buffer_.size());
            if (ec) {
                NetWarning("[server] handshake failed from " + self->peer_ + ": " + ec.message());
                return;
            }
            NetInfo("[server] connect " + self->peer_ + (kTls ? " wss" : " ws"));
            self->session_ = self->srv_.service.Attach(self->shared_from_this());
            self->srv_.Track(self.get());
            self->Read();
        });
    }

    // Called by the rooms, from any thread. Messages wait in `pending_`; one write at a time takes what
    // has gathered, so a burst for this client costs one hand-over to its strand, not one per message.
    void Deliver(std::shared_ptr<const std::string> bytes) override {
        std::size_t n = bytes->size();
        {
            std::lock_guard lock(qmu_);
            if (closing_) return;
            const std::size_t mine = pendingBytes_ + inFlight_;
            // Over its own bound, or, while all queues together are over theirs, holding more than a
            // sixteenth of its own: too slow. (Many slow clients at once must not take all memory.)
            const bool pressed =
                srv_.queuedTotal.load(std::memory_order_relaxed) + n > srv_.opt.sendQueueTotalBytes;
            if (mine + n > srv_.opt.sendQueueBytes || (pressed && mine > srv_.opt.sendQueueBytes / 16)) {
                overflow_ = true;
            } else {
                const bool sample = (++tSample & 7) == 0;
                pending_.push_back({std::move(bytes), sample ? (tFrameReadNs ? tFrameReadNs : NowNs()) : 0});
                pendingBytes_ += n;
                srv_.queuedTotal.fetch_add(n, std::memory_order_relaxed);
                if (active_) return;
                active_ = true;
            }
        }
        if (overflow_) return Close("send queue full (client too slow)");
        asio::post(ws_.get_executor(), [self = this->shared_from_this()] { self->Write(); });
    }

    void Close(const std::string& cause) override {
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), cause] {
            bool idle = false;
            const bool tooSlow = cause.rfind("send queue full", 0) == 0;
            {
                std::lock_guard lock(self->qmu_);
                if (self->closing_) return;
                self->closing_ = true;
                if (tooSlow) {
                    self->pending_.clear();  // a client that cannot keep up gets nothing more
                    self->srv_.queuedTotal.fetch_sub(self->pendingBytes_, std::memory_order_relaxed);
                    self->pendingBytes_ = 0;
                }
                idle = !self->active_;
                if (idle) self->active_ = true;  // the close owns the stream now
            }
            self->cause_ = cause;
            if (tooSlow) self->srv_.sendQueueCloses.fetch_add(1, std::memory_order_relaxed);
            if (tooSlow) {
                // Its socket does not drain, so neither the write in flight nor a closing handshake would
                // finish: drop the connection at once. The aborted operations end in Finish.
                beast::error_code ec;
                beast::get_lowest_layer(self->ws_).socket().close(ec);
                return;
            }
            if (idle) self->CloseNow();
        });
    }

    std::string Describe() const override { return peer_; }

    void EndWithServer() override {
        auto self = this->shared_from_this();  // the session lets go of it in Finish
        Finish("server stopped");
    }

  private:
    void Read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Finish(ec == websocket::error::closed ? "closed by client" : ec.message());
            if (!self->closing_) {
                auto data = self->buffer_.cdata();
                self->srv_.relay.framesIn.fetch_add(1, std::memory_order_relaxed);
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
    // reads (clients take frames of up to 4 MiB). Runs on the strand; `active_` is set while it runs.
    static constexpr std::size_t kMaxBatchBytes = 256 * 1024;
    void Write() {
        std::size_t bytes = 0;
        stamps_.clear();
        {
            std::lock_guard lock(qmu_);
            if (pending_.empty()) {
                if (!closing_) {
                    active_ = false;
                    return;
                }
            } else if (pending_.size() == 1 ||
                       pending_.front().bytes->size() + pending_[1].bytes->size() > kMaxBatchBytes) {
                out_ = std::move(pending_.front().bytes);
                if (pending_.front().stamp) stamps_.push_back(pending_.front().stamp);
                pending_.pop_front();
                bytes = out_->size();
            } else {
                auto batch = std::make_shared<std::string>();
                batch->reserve(std::min(pendingBytes_, kMaxBatchBytes));
                while (!pending_.empty() &&
                       batch->size() + pending_.front().bytes->size() <= kMaxBatchBytes) {
                    *batch += *pending_.front().bytes;
                    if (pending_.front().stamp) stamps_.push_back(pending_.front().stamp);
                    pending_.pop_front();
                    ++batched_;
                }
                --batched_;
                bytes = batch->size();
                out_ = std::move(batch);
            }
            pendingBytes_ -= bytes;
            srv_.queuedTotal.fetch_sub(bytes, std::memory_order_relaxed);
            inFlight_ = bytes;
        }
        if (bytes == 0) return CloseNow();  // closing, and everything queued before it is out
        ws_.async_write(
            asio::buffer(*out_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                {
                    std::lock_guard lock(self->qmu_);
                    self->inFlight_ = 0;
                }
                self->out_.reset();
                if (ec) return self->Finish(ec.message());
                const int64_t now = NowNs();
                for (int64_t t : self->stamps_) self->srv_.relay.Add(now - t);
                self->srv_.relay.messagesOut.fetch_add(1 + self->batched_, std::memory_order_relaxed);
                self->batched_ = 0;
                self->Write();
            });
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
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

    WsServer::Impl& srv_;
    std::string peer_;
    websocket::stream<Next> ws_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> request_;
    room::RoomService::SessionPtr session_;
    std::mutex qmu_;  // guards the next five
    struct Pending {
        std::shared_ptr<const std::string> bytes;
        int64_t stamp;  // when the frame that caused it was read; 0: not sampled
    };
    std::deque<Pending> pending_;
    std::vector<int64_t> stamps_;  // of the write in flight (strand only)
    std::size_t batched_ = 0;      // messages beyond the first in the write in flight (strand only)
    std::size_t pendingBytes_ = 0, inFlight_ = 0;
    bool active_ = false;   // a write (or the close) runs or is posted
    bool closing_ = false;  // nothing more is queued
    std::atomic<bool> overflow_{false};
    std::shared_ptr<const std::string> out_;
    bool closeSent_ = false, finished_ = false;
    std::string cause_;
};

// Reads the first bytes to tell TLS from plain WebSocket.
class Detector : public std::enable_shared_from_this<Detector> {
  public:
    Detector(WsServer::Impl& srv, tcp::socket s) : srv_(srv), stream_(std::move(s)) {}

    void Run() {
        peer_ = Describe(stream_.socket());
        stream_.expires_after(std::chrono::seconds(10));
        beast::async_detect_ssl(stream_, buffer_,
                                [self = shared_from_this()](beast::error_code ec, bool tls) {
                                    if (ec) return;
                                    self->Detected(tls);
                                });
    }

  private:
    void Detected(bool tls) {
        if (srv_.connections.load() >= srv_.opt.maxConnections) return Refuse("too many connections");
        if (tls) {
            if (!srv_.tlsCtx) return Refuse("no TLS here");
            auto conn = std::make_shared<ServerConn<beast::ssl_stream<beast::tcp_stream>>>(
                srv_, peer_, std::move(stream_), *srv_.tlsCtx);
            conn->Run(std::move(buffer_));
            return;
        }
        beast::error_code ec;
        auto remote = stream_.socket().remote_endpoint(ec);
        auto address = remote.address();
        if (!ec && address.is_v6() && address.to_v6().is_v4_mapped())  // a dual-stack socket's IPv4 peer
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        bool allowed = srv_.opt.plain == PlainPolicy::Anyone ||
                       (srv_.opt.plain == PlainPolicy::Loopback && !ec && address.is_loopback());
        if (!allowed) return Refuse("plain ws not allowed");
        auto conn = std::make_shared<ServerConn<beast::tcp_stream>>(srv_, peer_, std::move(stream_));
        conn->Run(std::move(buffer_));
    }

    void Refuse(const std::string& why) {
        NetWarning("[server] refused " + peer_ + ": " + why);
        srv_.CountRefused(why);
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
    }

    WsServer::Impl& srv_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::string peer_;
};

}  // namespace

void WsServer::Impl::Accept() {
    acceptor->async_accept(asio::make_strand(NextContext()),
                           [this](beast::error_code ec, tcp::socket socket) {
                               if (ec == asio::error::operation_aborted) return;
                               if (!ec) {
                                   socket.set_option(tcp::no_delay(true), ec);
                                   std::make_shared<Detector>(*this, std::move(socket))->Run();
                               } else {
                                   NetError("[server] accept failed: " + ec.message());
                               }
                               Accept();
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
            const uint64_t out = I.relay.messagesOut.load(std::memory_order_relaxed);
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
            I.tlsCtx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                  ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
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
    I.ticker.emplace(I.ioc);
    I.Accept();
    I.Tick();
    I.running = true;
    I.threads.emplace_back([&I] { I.ioc.run(); });
    for (auto& c : I.pool) {
        auto* ctx = c.get();
        I.threads.emplace_back([ctx] {
            auto work = asio::make_work_guard(*ctx);  // idle until its first connection
            ctx->run();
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
    });
    I.ioc.stop();
    for (auto& c : I.pool) c->stop();
    for (auto& t : I.threads) t.join();
    I.threads.clear();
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
    m.messagesIn = relay.framesIn.load(std::memory_order_relaxed);
    m.messagesOut = relay.messagesOut.load(std::memory_order_relaxed);
    m.sendQueueCloses = sendQueueCloses.load(std::memory_order_relaxed);
    m.relayBucketSeconds = Relay::kBucketNs / 1e9;
    m.relayBuckets.resize(Relay::kBuckets + 1);
    for (std::size_t i = 0; i < m.relayBuckets.size(); ++i)
        m.relayBuckets[i] = relay.buckets[i].load(std::memory_order_relaxed);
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
