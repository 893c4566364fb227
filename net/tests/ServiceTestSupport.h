#pragma once
// Connections to a room service fed by hand: what a connection receives, decoded with the limits every
// client decodes with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Protocol.h"
#include "net/room/RoomService.h"

namespace net {

struct FakeEndpoint : room::Endpoint {
    std::vector<Array> got;
    std::string closedWith;
    std::string raw;                 // every byte received
    std::vector<std::size_t> sizes;  // of each message received
    void Deliver(std::shared_ptr<const std::string> bytes) override {
        raw += *bytes;
        sizes.push_back(bytes->size());
        auto v = codec::Decode(*bytes);
        ASSERT_TRUE(v && v->As<Array>());
        EXPECT_TRUE(proto::ReadsAsOneOf<proto::ServerMessages>(*v)) << v->ToString();
        got.push_back(*v->As<Array>());
    }
    void Close(const std::string& cause) override { closedWith = cause; }
    std::vector<int> Ops() const {
        std::vector<int> ops;
        for (auto& a : got) ops.push_back(static_cast<int>(*a[0].AsInteger()));
        return ops;
    }
    // The codes of refusals received.
    std::vector<int> Refusals() const {
        std::vector<int> codes;
        for (auto& a : got)
            if (*a[0].AsInteger() == proto::Error) codes.push_back(static_cast<int>(*a[2].AsInteger()));
        return codes;
    }
};

struct Conn {
    std::shared_ptr<FakeEndpoint> ep = std::make_shared<FakeEndpoint>();
    room::RoomService::SessionPtr s;
};

}  // namespace net
