#pragma once
// Log lines of the networking layer. The server writes from several threads; the engine's logger is
// made for one world's main thread, so every line goes through one lock here.
#include <string_view>

#include <engine/Log.h>

namespace net {
void NetLog(ew::LogLevel level, std::string_view text);
inline void NetInfo(std::string_view t) {
    NetLog(ew::LogLevel::Info, t);
}
inline void NetWarning(std::string_view t) {
    NetLog(ew::LogLevel::Warning, t);
}
inline void NetError(std::string_view t) {
    NetLog(ew::LogLevel::Error, t);
}
}  // namespace net
