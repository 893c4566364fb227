// WebSocket client transport (ws and wss) on Boost.Beast. Each connection runs on a strand of one of the
// transport's I/O threads and queues what it receives until the client polls.
#include <openssl/ssl.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "NetLog.h"
#include "Tls.h"
#include "net/Transport.h"

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// ok stays false unless both a host and a port were found; path starts as "/" so that an address
// without one asks for the root.
struct Url {
    bool tls = false;
    std::string host, port, path = "/";
    bool ok = false;
};

Url ParseUrl(const std::string& u) {
    Url r;
    std::string rest;
    if (u.rfind("wss://", 0) == 0) {
        r.tls = true;
        rest = u.substr(6);
    } else if (u.rfind("ws://", 0) == 0) {
        rest = u.substr(5);
    } else {
        return r;
    }
    // The path is cut off first, so that a colon inside it is not taken for the one before the
    // port.
    auto slash = rest.find('/');
    if (slash != std::string::npos) {
        r.path = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    auto colon = rest.rfind(':');
    if (colon == std::string::npos) {
        r.host = rest;
        r.port = r.tls ? "443" : "80";
    } else {
        r.host = rest.substr(0, colon);
        r.port = rest.substr(colon + 1);
    }
    r.ok = !r.host.empty() && !r.port.empty();
    return r;
}

// Mailbox between a session on its I/O thread and the connection object the client holds. Both own
// it through a shared_ptr, so a session that is still winding down can push after the connection
// object is gone.
struct Shared {
    std::mutex mu;
    std::vector<ConnectionEvent> events;
    bool userClosed = false;
    bool finished = false;
    void Push(ConnectionEvent e) {
        std::lock_guard lock(mu);
        // After a close by the user nothing more is queued, and a Closed event is the last one a
        // client sees: whatever comes after it is dropped here.
        if (userClosed || finished) return;
        if (e.kind == ConnectionEvent::Closed) finished = true;
        events.push_back(std::move(e));
    }
};

// Hides the Tls template parameter, so that WsConnection can hold a ws or a wss session alike.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    virtual void Send(std::string bytes) = 0;
    virtual void Close() = 0;
};

// One connection, driven as a chain of handlers: resolve, connect, TLS if asked for, WebSocket
// handshake, then a read loop with writes beside it. Each pending operation holds a shared_ptr to
// the session, which therefore lives until its last handler has run. The handlers and posted
// functions run on strand_, so their state needs no lock; just sending_ and flushPosted_ are
// shared with the client's thread, under sendMu_.
template <bool Tls>
class WsSession final : public SessionBase, public std::enable_shared_from_this<WsSession<Tls>> {
    using Next = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  public:
    WsSession(asio::io_context& ioc, std::shared_ptr<Shared> sh, Url url, const TlsSettings& tls)
        : strand_(asio::make_strand(ioc)), resolver_(strand_), sh_(std::move(sh)), url_(std::move(url)) {
        if constexpr (Tls) {
            ctx_ = std::make_unique<ssl::context>(ssl::context::tls_client);
            ConfigureClientTls(*ctx_, tls, url_.host);
            // The stream is built from the context, so it can be made only after the context is;
            // hence the optional.
            ws_.emplace(strand_, *ctx_);
        } else {
            ws_.emplace(strand_);
        }
    }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    void Start() {
        resolver_.async_resolve(url_.host, url_.port,
                                beast::bind_front_handler(&WsSession::OnResolve, this->shared_from_this()));
    }

    // From the client's thread: what it sends in one frame gathers here and crosses to the I/O strand
    // in one hand-over.
    void Send(std::string bytes) override {
        {
            std::lock_guard lock(sendMu_);
            sending_.push_back(std::move(bytes));
            // A flush already on its way takes these bytes along: three sends before the strand
            // gets to run cost one post.
            if (flushPosted_) return;
            flushPosted_ = true;
        }
        asio::post(strand_, [self = this->shared_from_this()] {
            {
                std::lock_guard lock(self->sendMu_);
                // Cleared under the same lock that empties sending_, so a Send that comes later
                // posts a new flush and no message is left behind.
                self->flushPosted_ = false;
                if (!self->closing_)
                    for (auto& b : self->sending_) self->queue_.push_back(std::move(b));
                self->sending_.clear();
            }
            // Beast allows one async_write at a time. If the connection is not open yet,
            // OnHandshake starts the writing; if a frame is in flight, OnWrite goes on with the
            // queue.
            if (self->open_ && !self->writing_ && !self->queue_.empty()) self->Write();
        });
    }

    // Runs on the strand, after any flush posted earlier. An open connection gets a WebSocket
    // close; one still being set up has its socket closed and its lookup cancelled, which ends the
    // pending step with an error. A second call does nothing.
    void Close() override {
        asio::post(strand_, [self = this->shared_from_this()] {
            if (self->closing_) return;
            self->closing_ = true;
            if (self->open_) {
                self->ws_->async_close(websocket::close_code::normal, [self](beast::error_code) {});
            } else {
                beast::error_code ec;
                beast::get_lowest_layer(*self->ws_).socket().close(ec);
                self->resolver_.cancel();
            }
        });
    }

  private:
    // A read and a write can both fail on the same broken connection; the first failure is
    // reported and the rest are ignored. When the peer closed with a code, its own reason text
    // replaces the local message.
    void Fail(const std::string& what, beast::error_code ec, bool remote = false) {
        if (failed_) return;
        failed_ = true;
        std::string why = what + ": " + ec.message();
        if (remote && ws_->reason().code != websocket::close_code::none)
            why = std::string(ws_->reason().reason.data(), ws_->reason().reason.size());
        sh_->Push({ConnectionEvent::Closed, why, remote});
    }

    void OnResolve(beast::error_code ec, tcp::resolver::results_type results) {
        if (ec) return Fail("resolve", ec);
        // The lookup may have finished before Close could cancel it. Connecting now would open the
        // socket again after Close had closed it.
        if (closing_) return;
        // This deadline is not renewed after the connect, so for wss the ten seconds cover the TLS
        // handshake too.
        beast::get_lowest_layer(*ws_).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(*ws_).async_connect(
            results, beast::bind_front_handler(&WsSession::OnConnect, this->shared_from_this()));
    }

    void OnConnect(beast::error_code ec, tcp::resolver::results_type::endpoint_type) {
        if (ec) return Fail("connect", ec);
        beast::error_code ignored;
        beast::get_lowest_layer(*ws_).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (Tls) {
            // Sends the host name in the TLS greeting (SNI), by which a server with several names
            // picks its certificate; it must be set before the handshake.
            SSL_set_tlsext_host_name(ws_->next_layer().native_handle(), url_.host.c_str());
            ws_->next_layer().async_handshake(
                ssl::stream_base::client,
                beast::bind_front_handler(&WsSession::OnTls, this->shared_from_this()));
        } else {
            Handshake();
        }
    }

    void OnTls(beast::error_code ec) {
        if (ec) return Fail("tls", ec);
        Handshake();
    }

    void Handshake() {
        // The WebSocket stream has its own timers from here on. The TCP stream's deadline must be
        // off, or it would cut a working connection.
        beast::get_lowest_layer(*ws_).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(15);
        // With keep_alive_pings Beast pings a quiet peer halfway through the idle time, after 10
        // s. A peer silent for the full 20 s makes the pending read fail, and OnRead reports it.
        t.idle_timeout = std::chrono::seconds(20);
        t.keep_alive_pings = true;
        ws_->set_option(t);
        ws_->binary(true);
        // An incoming message above 4 MiB fails the read and so ends the connection.
        ws_->read_message_max(4 * 1024 * 1024);
        ws_->async_handshake(url_.host + ":" + url_.port, url_.path,
                             beast::bind_front_handler(&WsSession::OnHandshake, this->shared_from_this()));
    }

    void OnHandshake(beast::error_code ec) {
        if (ec) return Fail("handshake", ec);
        open_ = true;
        sh_->Push({ConnectionEvent::Opened, {}});
        // Close can run when the handshake has already succeeded but this handler is still waiting
        // its turn.
        if (closing_) {
            ws_->async_close(websocket::close_code::normal,
                             [self = this->shared_from_this()](beast::error_code) {});
            return;
        }
        Read();
        // Messages sent before the connection opened have waited in queue_.
        if (!queue_.empty()) Write();
    }

    void Read() {
        ws_->async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, this->shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        // Only a proper WebSocket close by the peer counts as remote; a reset or a timeout does
        // not.
        if (ec) return Fail("read", ec, ec == websocket::error::closed);
        sh_->Push({ConnectionEvent::Message, beast::buffers_to_string(buffer_.data())});
        // The read appends to buffer_, so without this the next message would arrive with the
        // previous one in front.
        buffer_.consume(buffer_.size());
        Read();
    }

    // What is queued goes out as one frame (messages back to back): under load this saves a frame and a
    // system call per message. A frame stays well under the server's message limit (64 KiB by default);
    // a single larger message goes alone, and the server judges it.
    static constexpr std::size_t kMaxBatchBytes = 16 * 1024;
    // With 10000, 5000 and 2000 bytes queued, the first two go out as a frame of 15000; the third
    // would make 17000, above 16384, and waits for OnWrite. Callers make sure that queue_ is not
    // empty and no write is in flight.
    void Write() {
        writing_ = true;
        out_ = std::move(queue_.front());
        queue_.pop_front();
        while (!queue_.empty() && out_.size() + queue_.front().size() <= kMaxBatchBytes) {
            out_ += queue_.front();
            queue_.pop_front();
        }
        ws_->async_write(asio::buffer(out_),
                         beast::bind_front_handler(&WsSession::OnWrite, this->shared_from_this()));
    }

    void OnWrite(beast::error_code ec, std::size_t) {
        writing_ = false;
        if (ec) return Fail("write", ec);
        if (!queue_.empty() && !closing_) Write();
    }

    asio::strand<asio::io_context::executor_type> strand_;
    tcp::resolver resolver_;
    // Declared before ws_, so that it is destroyed after the stream that uses it.
    std::unique_ptr<ssl::context> ctx_;
    std::optional<websocket::stream<Next>> ws_;
    std::shared_ptr<Shared> sh_;
    Url url_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::mutex sendMu_;
    std::vector<std::string> sending_;  // guarded by sendMu_
    bool flushPosted_ = false;          // guarded by sendMu_
    // The frame being written: async_write does not copy the bytes, so they must stay untouched
    // here until OnWrite.
    std::string out_;
    bool open_ = false, writing_ = false, closing_ = false, failed_ = false;
};

// The client's handle. s_ is null when Open failed or after Close; Send then does nothing, and
// Poll still delivers the Closed event of a failed Open.
class WsConnection final : public Connection {
  public:
    WsConnection(std::shared_ptr<Shared> sh, std::shared_ptr<SessionBase> s)
        : sh_(std::move(sh)), s_(std::move(s)) {}
    ~WsConnection() override { Close(); }
    void Send(std::string bytes) override {
        if (s_) s_->Send(std::move(bytes));
    }
    // Marking the mailbox first keeps out events that the I/O thread pushes meanwhile. Dropping s_
    // does not cut the closing short, since the posted function and its handlers own the session
    // too.
    void Close() override {
        {
            std::lock_guard lock(sh_->mu);
            sh_->userClosed = true;
            sh_->events.clear();
        }
        if (s_) s_->Close();
        s_.reset();
    }
    // Appends to out without clearing it, and never waits for the network.
    void Poll(std::vector<ConnectionEvent>& out) override {
        std::lock_guard lock(sh_->mu);
        for (auto& e : sh_->events) out.push_back(std::move(e));
        sh_->events.clear();
    }

  private:
    std::shared_ptr<Shared> sh_;
    std::shared_ptr<SessionBase> s_;
};

// Each I/O thread runs its own I/O context and a connection lives on one of them (given in turn): the
// threads share no queue, so many connections on several threads do not contend for one.
class WsTransport final : public Transport {
  public:
    explicit WsTransport(int threads, bool spin = false) {
        // OpenSSL frees what each thread holds when the thread ends, until its own cleanup at exit. The
        // shared transport's threads end at exit too, so OpenSSL is set up before it: its cleanup then
        // comes after the threads are gone.
        OPENSSL_init_ssl(0, nullptr);
        for (int i = 0; i < std::max(1, threads); ++i) {
            auto& ctx = *contexts_.emplace_back(std::make_unique<asio::io_context>(1));
            // Without a work guard run() would return as soon as a context had nothing to do,
            // before the first connection is opened.
            work_.push_back(asio::make_work_guard(ctx));
        }
        for (auto& ctx : contexts_)
            threads_.emplace_back([this, c = ctx.get(), spin] {
                // Spinning keeps a core busy to avoid the delay of waking a sleeping thread; it
                // yields only when no handler was ready.
                if (!spin) return void(c->run());
                while (!stopping_.load(std::memory_order_relaxed))
                    if (c->poll() == 0) std::this_thread::yield();
            });
    }
    // stopping_ ends the spinning loops and stop() ends run(). Handlers still waiting are not run
    // but destroyed with their contexts, so connections should be closed before the transport
    // goes.
    ~WsTransport() override {
        stopping_ = true;
        work_.clear();
        for (auto& ctx : contexts_) ctx->stop();
        for (auto& t : threads_) t.join();
    }
    // Returns a connection in every handled case: a bad address or a failed setup shows up as a
    // Closed event at the first Poll, so callers need one error path. Contexts are taken in turn;
    // with three of them, successive calls get 0, 1, 2, 0.
    std::unique_ptr<Connection> Open(const std::string& url, const TlsSettings& tls) override {
        asio::io_context& ioc = *contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
        auto sh = std::make_shared<Shared>();
        Url u = ParseUrl(url);
        if (!u.ok) {
            sh->Push({ConnectionEvent::Closed, "bad address " + url, false});
            return std::make_unique<WsConnection>(sh, nullptr);
        }
        try {
            if (u.tls) {
                auto s = std::make_shared<WsSession<true>>(ioc, sh, u, tls);
                s->Start();
                return std::make_unique<WsConnection>(sh, s);
            }
            auto s = std::make_shared<WsSession<false>>(ioc, sh, u, tls);
            s->Start();
            return std::make_unique<WsConnection>(sh, s);
        } catch (const std::exception& e) {
            sh->Push({ConnectionEvent::Closed, std::string("tls setup: ") + e.what(), false});
            return std::make_unique<WsConnection>(sh, nullptr);
        }
    }

  private:
    std::vector<std::unique_ptr<asio::io_context>> contexts_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace

// Built on the first call and shared by all callers, with one I/O thread that sleeps when idle.
Transport& DefaultWebSocketTransport() {
    static WsTransport transport(1);
    return transport;
}

// The caller owns the transport; destroying it joins its threads.
std::unique_ptr<Transport> MakeWebSocketTransport(int threads, bool spin) {
    return std::make_unique<WsTransport>(threads, spin);
}

}  // namespace net
