#pragma once
// A blocking connection to a Redis server: RESP commands formatted and replies parsed by hiredis, over
// our own socket so the same code serves plain TCP and TLS (OpenSSL). One caller at a time.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net::cluster {

struct RedisTls {
    bool enabled = false;
    std::string caFile;             // PEM bundle to verify the server with; empty: the system's
    std::string certFile, keyFile;  // client certificate, when the server asks for one
    std::string serverName;         // name to verify; empty: the host
    bool verify = true;
};

struct RedisEndpoint {
    std::string host = "127.0.0.1";
    uint16_t port = 6379;
    int db = 0;
    std::string user;      // ACL user (empty: the default user)
    std::string password;  // empty: no AUTH
    RedisTls tls;
    double timeoutSeconds = 2.0;
};

// Parses redis://[[USER]:PASSWORD@]HOST:PORT[/DB] and rediss:// (TLS). False with a reason otherwise.
bool ParseRedisUrl(const std::string& url, RedisEndpoint& out, std::string* error);

struct RedisReply {
    enum Kind { Nil, Status, Error, Integer, String, Array } kind = Nil;
    long long integer = 0;
    std::string str;
    std::vector<RedisReply> elements;
    bool ok() const { return kind != Error; }
};

class RedisConnection {
  public:
    explicit RedisConnection(RedisEndpoint endpoint);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Connects (again, when the connection broke), authenticates and selects the database.
    bool Connect(std::string* error);
    bool connected() const;
    void Disconnect();
    // Sends one command and waits for its reply. nullopt (and the connection closed) when the server
    // cannot be reached or the reply does not come in time; a Redis error comes back as an Error reply.
    std::optional<RedisReply> Command(const std::vector<std::string>& args, std::string* error = nullptr);
    // Sends all `commands` at once and waits for their replies, in order (one round trip); nullopt as
    // for Command.
    std::optional<std::vector<RedisReply>> Pipeline(const std::vector<std::vector<std::string>>& commands,
                                                    std::string* error = nullptr);

    const RedisEndpoint& endpoint() const { return ep_; }

  private:
    struct Impl;
    RedisEndpoint ep_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net::cluster
