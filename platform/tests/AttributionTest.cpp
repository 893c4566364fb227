/*
 * Tests the attribution client through the calls it records. A helper runs the connect sequence:
 * get the client, set the store, ask for consent, opt in or out, connect. The tests then compare
 * the recorded calls, the client's final state and the logged text.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "platform/Attribution.h"

using platform::Attribution;
using platform::AttributionCall;
using platform::StoreType;
using Op = AttributionCall::Op;

namespace {
// The connect sequence the game runs.
void ConnectLikeTheGame(Attribution& attribution, const std::string& key) {
    auto& client = attribution.GetClient(key);
    client.SetStoreType(StoreType::GooglePlay);
    // The question is recorded as a call too, so asking twice would change the expected list.
    if (client.ConsentAllowsTracking())
        client.OptIn();
    else
        client.OptOut();
    client.Connect();
}
}  // namespace

TEST(Attribution, RecordsEachCallAndTheConsentAnswer) {
    // The second case has an empty key: Connect is still recorded, but the client does not end up
    // connected.
    struct Case {
        bool consent;
        std::string key;
        std::vector<AttributionCall> calls;
        bool connected;
    };
    const Case cases[] = {
        {true,
         "k3y",
         {{Op::GetClient, "key set"},
          {Op::SetStoreType, "GooglePlay"},
          {Op::ConsentAllowsTracking, "true"},
          {Op::OptIn, ""},
          {Op::Connect, ""}},
         true},
        {false,
         "",
         {{Op::GetClient, "key empty"},
          {Op::SetStoreType, "GooglePlay"},
          {Op::ConsentAllowsTracking, "false"},
          {Op::OptOut, ""},
          {Op::Connect, ""}},
         false},
    };
    for (const auto& c : cases) {
        Attribution attribution;
        attribution.SetConsentAllowsTracking(c.consent);
        ConnectLikeTheGame(attribution, c.key);
        EXPECT_EQ(attribution.calls(), c.calls) << "consent " << c.consent;
        ASSERT_NE(attribution.client(), nullptr);
        EXPECT_EQ(attribution.client()->connected(), c.connected);
        EXPECT_EQ(attribution.client()->optedIn(), c.consent);
    }
}

// Records say "key set" or "key empty" in place of the key. The capture starts before the first
// call, so the whole sequence is covered.
TEST(Attribution, TheKeyNeverAppearsInLogsOrRecords) {
    const std::string key = "secret-attribution-key-7781";
    ew::LogCapture capture(ew::Logger::Process());
    Attribution attribution;
    ConnectLikeTheGame(attribution, key);
    ConnectLikeTheGame(attribution, "");
    // Both runs count on the same client, including the attempt with the empty key.
    EXPECT_EQ(attribution.client()->connectCount(), 2);
    for (const auto& line : capture.texts()) EXPECT_EQ(line.find(key), std::string::npos) << line;
    for (const auto& call : attribution.calls()) EXPECT_EQ(call.detail.find(key), std::string::npos);
}
