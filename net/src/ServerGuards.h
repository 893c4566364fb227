#pragma once
// Small rules of the server's accept loop (internal): the connection cap against the open-file limit, and
// how the loop backs off and logs when accepting fails.
#include <algorithm>
#include <cstdint>
#include <string>

namespace net {

// File descriptors kept for everything but client sockets: the listener, the I/O contexts' own, log and
// certificate files, sockets between their accept and their refusal.
inline uint64_t ReservedFiles(uint64_t fileLimit) {
    return fileLimit >= 256 ? std::min<uint64_t>(64 + fileLimit / 32, 1024) : fileLimit / 2;
}

// The cap on connections that the open-file limit leaves room for (the request when it fits, or the
// limit is unknown: 0). Sets `warning` when it lowers the request.
inline int ClampConnections(int requested, uint64_t fileLimit, std::string* warning) {
    if (fileLimit == 0 || requested <= 0) return requested;
    const uint64_t room = fileLimit - ReservedFiles(fileLimit);
    if (static_cast<uint64_t>(requested) <= room) return requested;
    const int cap = static_cast<int>(std::max<uint64_t>(room, 1));
    if (warning)
        *warning = "--max-connections " + std::to_string(requested) + " is above what the open-file limit (" +
                   std::to_string(fileLimit) + ") allows; serving at most " + std::to_string(cap) +
                   " connections (raise the limit with ulimit -n to serve more)";
    return cap;
}

// After a failed accept the loop waits before it tries again (10 ms, doubling up to 1 s) instead of
// failing again at once, and logs at most one line every ten seconds, with how many it left out.
class AcceptBackoff {
  public:
    static constexpr double kFirstDelay = 0.01, kMaxDelay = 1.0, kLogInterval = 10.0;

    // A failure at `now` (seconds): how long to wait before the next accept. `log` is set when this
    // failure is to be logged, to the count of failures left out of the log since the last line.
    double Failed(double now, bool& log, uint64_t& leftOut) {
        delay_ = delay_ == 0 ? kFirstDelay : std::min(delay_ * 2, kMaxDelay);
        log = now - lastLog_ >= kLogInterval;
        leftOut = log ? suppressed_ : 0;
        if (log) {
            lastLog_ = now;
            suppressed_ = 0;
        } else {
            ++suppressed_;
        }
        return delay_;
    }
    void Succeeded() { delay_ = 0; }

  private:
    double delay_ = 0;
    double lastLog_ = -1e18;
    uint64_t suppressed_ = 0;
};

}  // namespace net
