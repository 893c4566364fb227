/*
 * Hands log lines to the engine's logger one at a time.
 */
#include "NetLog.h"

#include <mutex>

namespace net {
void NetLog(ew::LogLevel level, std::string_view text) {
    static std::mutex mu;
    std::lock_guard lock(mu);
    ew::Log::Write(level, text);
}
}  // namespace net
