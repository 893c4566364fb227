#include "engine/Json.h"

namespace ew {

namespace {

// Whether no array or object in the text nests deeper than `maxDepth` (brackets inside strings do not
// count). Linear in the text: checking the nesting here lets the parse run without a per-value callback,
// which makes the library's parse quadratic in the length of a list.
bool DepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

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
    if (!DepthWithin(text, limits.maxDepth))
        return fail("nesting deeper than " + std::to_string(limits.maxDepth));
    try {
        Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                             /*ignore_comments=*/false);
        if (j.is_discarded()) return fail("parse error");
        return j;
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("parse error");
    }
}

}  // namespace ew
