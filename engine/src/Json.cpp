#include "engine/Json.h"

namespace ew {

namespace {
struct DepthExceeded {};
}  // namespace

std::string JsonDump(const Json& value) {
    try {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        // Not reachable with the replace handler; kept so the promise holds whatever nlohmann does.
        return "null";
    }
}

std::optional<Json> JsonParse(std::string_view text, const JsonLimits& limits, std::string* error) {
    auto fail = [error](std::string reason) -> std::optional<Json> {
        if (error) *error = "json: " + std::move(reason);
        return std::nullopt;
    };
    if (text.size() > limits.maxBytes)
        return fail("input of " + std::to_string(text.size()) + " bytes is over the limit of " +
                    std::to_string(limits.maxBytes));
    const int maxDepth = limits.maxDepth;
    try {
        // The callback sees each container start with its depth (the outermost container is 0).
        Json::parser_callback_t depthGuard = [maxDepth](int depth, Json::parse_event_t event, Json&) {
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= maxDepth)
                throw DepthExceeded{};
            return true;
        };
        Json j = Json::parse(text.begin(), text.end(), depthGuard, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
        if (j.is_discarded()) return fail("parse error");
        return j;
    } catch (const DepthExceeded&) {
        return fail("nesting deeper than " + std::to_string(maxDepth));
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("parse error");
    }
}

}  // namespace ew
