/*
 * Answers plain HTTP requests for a health check and a metrics page from a snapshot passed in by
 * the caller. Answer picks the response by path and method and calls RenderMetrics for the metrics
 * page. RenderMetrics appends text blocks to one string, with Metric, Number and LabelValue
 * handling the formatting. No state is kept between calls, so a response depends on its arguments
 * alone.
 */
#include "ops/HttpOps.h"

#include <array>
#include <cstdio>

namespace net::ops {

namespace {

// Upper bounds of the exported relay-time histogram, in seconds.
// (Beyond the server's finest range, 0.1 s, only +Inf is known.)
constexpr std::array<double, 10> kRelayBounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                              0.005,  0.01,    0.025,  0.05,  0.1};

// Escapes the three characters the text format reserves inside a quoted label value; a raw quote
// or newline would end the value or the line early. For example, a"b becomes a\"b.
std::string LabelValue(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Fifteen significant digits keep decimal bounds short: 0.1 prints as 0.1, where seventeen would
// expose the binary rounding error and change the le label.
std::string Number(double v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

// The help text is written unescaped, so it must hold no newline or backslash.
void Metric(std::string& out, const char* name, const char* type, const char* help, double value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
           Number(value) + "\n";
}

}  // namespace

std::string RenderMetrics(const MetricsSnapshot& m) {
    std::string out;
    Metric(out, "emberwood_up", "gauge", "1 while the node accepts players.", m.accepting ? 1 : 0);
    Metric(out, "emberwood_connections", "gauge", "Open WebSocket connections.", m.connections);
    Metric(out, "emberwood_sessions", "gauge", "Sessions known to the room service.",
           static_cast<double>(m.sessions));
    Metric(out, "emberwood_rooms", "gauge", "Rooms held by this node.", static_cast<double>(m.rooms));
    Metric(out, "emberwood_members", "gauge", "Members of all rooms, inactive ones included.",
           static_cast<double>(m.members));
    Metric(out, "emberwood_messages_in_total", "counter",
           "Frames read from clients (each one message or several back to back).",
           static_cast<double>(m.messagesIn));
    Metric(out, "emberwood_messages_out_total", "counter", "Messages written to clients.",
           static_cast<double>(m.messagesOut));
    Metric(out, "emberwood_send_queue_closes_total", "counter",
           "Clients closed because their send queue overflowed (too slow).",
           static_cast<double>(m.sendQueueCloses));

    out +=
        "# HELP emberwood_refusals_total Refused connections and requests by cause.\n"
        "# TYPE emberwood_refusals_total counter\n";
    // Causes must be distinct, since a repeated one would yield two samples of the same series.
    for (auto& [cause, n] : m.refusals)
        out += "emberwood_refusals_total{cause=\"" + LabelValue(cause) + "\"} " + std::to_string(n) + "\n";

    // The server keeps fine buckets (a sample of the relayed messages); they fold into the coarser
    // bounds here. The sum takes each fine bucket at its middle.
    out +=
        "# HELP emberwood_relay_latency_seconds Time from the frame that brought a message in to the write "
        "that took it out to a recipient (sampled).\n"
        "# TYPE emberwood_relay_latency_seconds histogram\n";
    const double w = m.relayBucketSeconds;
    uint64_t count = 0;
    double sum = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < m.relayBuckets.size(); ++i) {
        const bool last = i + 1 == m.relayBuckets.size();
        // The open-ended last bucket gets a huge upper edge, so the bounds still pending are
        // written before its samples are counted.
        const double upper = last ? 1e300 : (static_cast<double>(i) + 1) * w;
        // A bound is written once a bucket reaches past it, with the count of the buckets wholly
        // below. With w = 0.0001, bound 0.00025 comes out at i = 2 (upper 0.0003) and covers
        // buckets 0 and 1. The tolerance keeps a bound equal to the upper edge waiting until this
        // bucket is added.
        while (next < kRelayBounds.size() && kRelayBounds[next] < upper - 1e-12) {
            out += "emberwood_relay_latency_seconds_bucket{le=\"" + Number(kRelayBounds[next]) + "\"} " +
                   std::to_string(count) + "\n";
            ++next;
        }
        count += m.relayBuckets[i];
        sum += static_cast<double>(m.relayBuckets[i]) * (static_cast<double>(i) + 0.5) * w;
    }
    // Reached with bounds left only when there are no buckets at all; each is then written with
    // count 0.
    for (; next < kRelayBounds.size(); ++next)
        out += "emberwood_relay_latency_seconds_bucket{le=\"" + Number(kRelayBounds[next]) + "\"} " +
               std::to_string(count) + "\n";
    // Histogram buckets are cumulative, so +Inf must equal the _count sample below.
    out += "emberwood_relay_latency_seconds_bucket{le=\"+Inf\"} " + std::to_string(count) + "\n";
    out += "emberwood_relay_latency_seconds_sum " + Number(sum) + "\n";
    out += "emberwood_relay_latency_seconds_count " + std::to_string(count) + "\n";
    return out;
}

HttpAnswer Answer(std::string_view method, std::string_view target, const MetricsSnapshot& m) {
    HttpAnswer a;
    const auto q = target.find('?');
    // Without a query q is npos, and substr then keeps the whole target.
    const std::string_view path = target.substr(0, q);
    // The path is checked before the method: a POST to an unknown path gets 404, one to /metrics
    // 405.
    if (path != "/healthz" && path != "/metrics") {
        a.status = 404;
        a.body = "not found\n";
        return a;
    }
    if (method != "GET" && method != "HEAD") {
        a.status = 405;
        a.body = "only GET\n";
        return a;
    }
    if (path == "/healthz") {
        a.status = m.accepting ? 200 : 503;
        a.body = m.accepting ? "ok\n" : "not accepting players\n";
        return a;
    }
    a.status = 200;
    a.contentType = "text/plain; version=0.0.4; charset=utf-8";
    a.body = RenderMetrics(m);
    return a;
}

}  // namespace net::ops
