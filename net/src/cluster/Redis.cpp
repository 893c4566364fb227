/*
 * Parses the directory's address and carries Redis commands over one blocking socket, plain or
 * TLS. hiredis only formats the commands and parses the replies; connecting, TLS, reading and
 * writing are done here. Connect has to succeed before Command or Pipeline, and itself uses
 * Command to log in and choose the database. A failure in transport or parsing closes the
 * connection, after which connected() is false until the next Connect. Nothing here locks, so one
 * connection serves one caller at a time.
 */
#include "cluster/Redis.h"

#include <hiredis/hiredis.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net::cluster {

bool ParseRedisUrl(const std::string& url, RedisEndpoint& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::string rest;
    if (url.rfind("redis://", 0) == 0) {
        rest = url.substr(8);
        out.tls.enabled = false;
    } else if (url.rfind("rediss://", 0) == 0) {
        rest = url.substr(9);
        out.tls.enabled = true;
    } else {
        return fail("the directory address must start with redis:// or rediss://");
    }
    // The last @ ends the credentials and the first colon splits them, so a password may contain
    // both: ":a@b:c@HOST" gives an empty user and the password "a@b:c". They are removed before
    // the slash is looked for, so a slash in a password does not start the database.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = cred.find(':');
        if (colon == std::string::npos) return fail("credentials in the address must be [USER]:PASSWORD");
        out.user = cred.substr(0, colon);
        out.password = cred.substr(colon + 1);
    }
    std::string hostPort = rest;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        hostPort = rest.substr(0, slash);
        std::string db = rest.substr(slash + 1);
        if (!db.empty()) {
            // The limit of five digits also keeps std::stoi within range, so it cannot throw.
            if (db.size() > 5 || db.find_first_not_of("0123456789") != std::string::npos)
                return fail("the database after / must be a number");
            out.db = std::stoi(db);
        }
    }
    std::string port;
    // Brackets keep the colons of an IPv6 address apart from the one before the port. For
    // "[v6]:7000" the bracket closes at 3, the host is the 2 characters from 1, and the port
    // starts at 5.
    if (!hostPort.empty() && hostPort.front() == '[') {  // [v6]:port
        auto close = hostPort.find(']');
        if (close == std::string::npos) return fail("unclosed [ in the directory address");
        out.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size() && hostPort[close + 1] == ':') port = hostPort.substr(close + 2);
    } else {
        auto colon = hostPort.rfind(':');
        // Without a colon the position is npos, and substr then takes the whole string as the
        // host.
        out.host = hostPort.substr(0, colon);
        if (colon != std::string::npos) port = hostPort.substr(colon + 1);
    }
    if (out.host.empty()) return fail("no host in the directory address");
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return fail("bad port in the directory address");
        int p = std::stoi(port);
        // Five digits can still exceed a port's range, as 70000 does, so the value is checked
        // before the cast to 16 bits.
        if (p <= 0 || p > 65535) return fail("bad port in the directory address");
        out.port = static_cast<uint16_t>(p);
    }
    return true;
}

namespace {

// Makes a deep copy, nested arrays included, so the hiredis reply can be freed straight after.
// Strings are copied by length, since encoded values may contain zero bytes. Reply types without a
// case of their own become Nil.
RedisReply Convert(const redisReply* r) {
    RedisReply out;
    switch (r->type) {
        case REDIS_REPLY_STRING:
            out.kind = RedisReply::String;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.kind = RedisReply::Status;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.kind = RedisReply::Error;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.kind = RedisReply::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.kind = RedisReply::Array;
            for (std::size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
            break;
        default:
            out.kind = RedisReply::Nil;
    }
    return out;
}

// Takes the oldest error off OpenSSL's queue for this thread; an empty queue gives the fixed text.
std::string SslError() {
    char buf[256];
    unsigned long e = ERR_get_error();
    if (!e) return "TLS error";
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

}  // namespace

// Owns the socket and the library objects around it. An fd of -1 means not connected. The fd, ssl
// and reader belong to one connection and go in Close; ctx stays for later connections until the
// destructor.
struct RedisConnection::Impl {
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    redisReader* reader = nullptr;

    ~Impl() {
        Close();
        if (ctx) SSL_CTX_free(ctx);
    }
    // May be called at any time and repeatedly, as each part is reset once released. SSL_free does
    // not close a descriptor given by SSL_set_fd, so the socket is closed separately. Dropping the
    // reader discards half a reply that would otherwise be joined to the next connection's data.
    void Close() {
        if (ssl) {
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (reader) {
            redisReaderFree(reader);
            reader = nullptr;
        }
    }
    // One call may take only part of the data: if 4 of 10 bytes go out, the loop continues with
    // the other 6. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal
    // that ends the process. A send timeout also returns false.
    bool WriteAll(const char* p, std::size_t n) {
        while (n > 0) {
            long w = ssl ? SSL_write(ssl, p, static_cast<int>(n)) : ::send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) {
                if (!ssl && w < 0 && errno == EINTR) continue;
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    // Returns what one read gives: 0 when the peer has closed, negative on an error or timeout.
    // Only an interrupted plain read is repeated.
    long ReadSome(char* p, std::size_t n) {
        for (;;) {
            long r = ssl ? SSL_read(ssl, p, static_cast<int>(n)) : ::recv(fd, p, n, 0);
            if (r < 0 && !ssl && errno == EINTR) continue;
            return r;
        }
    }
};

RedisConnection::RedisConnection(RedisEndpoint endpoint)
    : ep_(std::move(endpoint)), impl_(std::make_unique<Impl>()) {}
RedisConnection::~RedisConnection() = default;

// Tells that a socket is open here, not that the peer is still there; a dropped peer shows only in
// the next Pipeline.
bool RedisConnection::connected() const {
    return impl_->fd >= 0;
}
void RedisConnection::Disconnect() {
    impl_->Close();
}

// Drops the current connection first, then resolves the host, takes the first address that
// accepts, does the TLS handshake if enabled, logs in and selects the database. Each failure
// closes what was opened, so a half-prepared connection is never left for use.
bool RedisConnection::Connect(std::string* error) {
    auto& I = *impl_;
    I.Close();
    auto fail = [&](const std::string& why) {
        I.Close();
        if (error) *error = why;
        return false;
    };
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    const std::string port = std::to_string(ep_.port);
    if (int rc = getaddrinfo(ep_.host.c_str(), port.c_str(), &hints, &res); rc != 0)
        return fail("cannot resolve " + ep_.host + ": " + gai_strerror(rc));
    std::string why = "cannot connect";
    for (auto* a = res; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Set before connecting because on Linux the send timeout also limits connect. 2.5 seconds
        // becomes 2 seconds and 500000 microseconds. The limit holds for each address and each
        // socket call, not for Connect as a whole.
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(ep_.timeoutSeconds);
        tv.tv_usec = static_cast<suseconds_t>((ep_.timeoutSeconds - static_cast<double>(tv.tv_sec)) * 1e6);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int one = 1;
        // Sends small commands at once instead of holding them back until earlier data is
        // acknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            I.fd = fd;
            break;
        }
        // The text is taken before closing the socket, since close may change errno. With several
        // addresses, the last failure is the one reported.
        why = std::string("cannot connect: ") + std::strerror(errno);
        ::close(fd);
    }
    freeaddrinfo(res);
    if (I.fd < 0) return fail(why + " (" + ep_.host + ":" + port + ")");

    if (ep_.tls.enabled) {
        if (!I.ctx) {
            I.ctx = SSL_CTX_new(TLS_client_method());
            if (!I.ctx) return fail(SslError());
            SSL_CTX_set_min_proto_version(I.ctx, TLS1_2_VERSION);
            if (ep_.tls.caFile.empty()
                    ? SSL_CTX_set_default_verify_paths(I.ctx) != 1
                    : SSL_CTX_load_verify_locations(I.ctx, ep_.tls.caFile.c_str(), nullptr) != 1)
                return fail("directory TLS CA: " + SslError());
            if (!ep_.tls.certFile.empty() &&
                (SSL_CTX_use_certificate_chain_file(I.ctx, ep_.tls.certFile.c_str()) != 1 ||
                 SSL_CTX_use_PrivateKey_file(I.ctx, ep_.tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1))
                return fail("directory TLS client certificate: " + SslError());
            SSL_CTX_set_verify(I.ctx, ep_.tls.verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
        }
        I.ssl = SSL_new(I.ctx);
        // This name is both sent to the server and checked against its certificate; serverName is
        // for a certificate that does not carry the host connected to.
        const std::string& name = ep_.tls.serverName.empty() ? ep_.host : ep_.tls.serverName;
        SSL_set_tlsext_host_name(I.ssl, name.c_str());
        // Checking the chain alone would accept a valid certificate issued for some other host, so
        // the expected name is set before the handshake.
        if (ep_.tls.verify) {
            X509_VERIFY_PARAM* param = SSL_get0_param(I.ssl);
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            // An address is checked against the certificate's IP entries, a name against its DNS ones.
            const bool isIp = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
            if (!isIp && X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0) != 1)
                return fail("directory TLS: bad server name " + name);
        }
        SSL_set_fd(I.ssl, I.fd);
        if (SSL_connect(I.ssl) != 1) return fail("directory TLS handshake: " + SslError());
    }
    // Needed before the login below, since Pipeline refuses to run without a reader.
    I.reader = redisReaderCreate();
    // Goes before SELECT, which a server that demands a password refuses until then. With no user,
    // AUTH takes the password alone.
    if (!ep_.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!ep_.user.empty()) auth.push_back(ep_.user);
        auth.push_back(ep_.password);
        auto r = Command(auth, error);
        // Pipeline has already closed the connection and filled in the error.
        if (!r) return false;
        if (!r->ok()) return fail("directory refused the password: " + r->str);
    }
    // A new connection starts on database 0, so that one needs no command.
    if (ep_.db != 0) {
        auto r = Command({"SELECT", std::to_string(ep_.db)}, error);
        if (!r) return false;
        if (!r->ok()) return fail("directory database " + std::to_string(ep_.db) + ": " + r->str);
    }
    return true;
}

// An error reply from Redis is still returned as a reply, so callers must check ok(); nullopt
// means the connection failed.
std::optional<RedisReply> RedisConnection::Command(const std::vector<std::string>& args, std::string* error) {
    auto replies = Pipeline({args}, error);
    if (!replies) return std::nullopt;
    return std::move(replies->front());
}

// Gives one reply per command, in order, or nullopt. Each failure closes the connection: replies
// still on their way would otherwise be taken for answers to the next commands.
std::optional<std::vector<RedisReply>> RedisConnection::Pipeline(
    const std::vector<std::vector<std::string>>& commands, std::string* error) {
    auto& I = *impl_;
    auto fail = [&](const std::string& why) -> std::optional<std::vector<RedisReply>> {
        I.Close();
        if (error) *error = why;
        return std::nullopt;
    };
    if (I.fd < 0 || !I.reader) return fail("not connected to the directory");
    std::vector<RedisReply> out;
    if (commands.empty()) return out;
    // All commands in one write, then their replies in order: one round trip for the lot.
    std::string wire;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& args : commands) {
        argv.clear();
        lens.clear();
        for (auto& a : args) {
            // The pointers refer to the caller's strings and are used only while formatting.
            // Passing lengths lets arguments hold spaces and zero bytes unescaped.
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        char* cmd = nullptr;
        int n = redisFormatCommandArgv(&cmd, static_cast<int>(argv.size()), argv.data(), lens.data());
        if (n < 0) return fail("cannot format the command");
        wire.append(cmd, static_cast<std::size_t>(n));
        redisFreeCommand(cmd);
    }
    if (!I.WriteAll(wire.data(), wire.size())) return fail("lost the directory connection (write)");
    out.reserve(commands.size());
    // The reader returns OK with a null reply when it needs more bytes, and only then is the
    // socket read. If the first read brings two and a half of three replies, two are stored, and
    // the next read completes the third.
    while (out.size() < commands.size()) {
        void* reply = nullptr;
        if (redisReaderGetReply(I.reader, &reply) != REDIS_OK) return fail("bad reply from the directory");
        if (reply) {
            out.push_back(Convert(static_cast<redisReply*>(reply)));
            freeReplyObject(reply);
            continue;
        }
        char buf[16384];
        long got = I.ReadSome(buf, sizeof buf);
        if (got <= 0) return fail("lost the directory connection (read)");
        if (redisReaderFeed(I.reader, buf, static_cast<std::size_t>(got)) != REDIS_OK)
            return fail("bad reply from the directory");
    }
    return out;
}

}  // namespace net::cluster
