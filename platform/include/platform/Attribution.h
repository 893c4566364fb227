#pragma once
// Attribution: stand-in for the install-attribution service. It records every call so tests and the
// runner can check the order of what the game did; it sends nothing anywhere.
//
//   auto& client = attribution.GetClient(key);      // key: a setting, empty by default
//   client.SetStoreType(platform::StoreType::GooglePlay);
//   if (client.ConsentAllowsTracking()) client.OptIn(); else client.OptOut();
//   client.Connect();
//   attribution.calls()   // {GetClient,"key set"}, {SetStoreType,"GooglePlay"}, {ConsentAllowsTracking,
//                         //  "true"}, {OptIn,""}, {Connect,""}
//
// The key is never logged, recorded or kept: only whether one was given ("key set" / "key empty").
// Connect without a key records the call, logs a warning and leaves the client unconnected.
// The consent answer is configurable (SetConsentAllowsTracking; default false: no recorded consent).
// There is one client per Attribution; GetClient returns it again (and records the call each time).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class StoreType { GooglePlay, AppStore, Other };
const char* StoreTypeName(StoreType type);  // "GooglePlay", "AppStore", "Other"

struct AttributionCall {
    enum class Op { GetClient, SetStoreType, ConsentAllowsTracking, OptIn, OptOut, Connect };
    Op op;
    std::string detail;  // GetClient: "key set"/"key empty"; SetStoreType: the store; consent: "true"/"false"
    bool operator==(const AttributionCall&) const = default;
};
const char* AttributionOpName(AttributionCall::Op op);  // "GetClient", …

// The store key of this build: a setting, read from the environment variable named by
// kAttributionKeyVariable; empty (attribution stays off) when it is not set. Never logged.
inline constexpr const char* kAttributionKeyVariable = "EMBERWOOD_ATTRIBUTION_KEY";
std::string AttributionKeySetting();

class Attribution {
  public:
    class Client {
      public:
        void SetStoreType(StoreType type);
        bool ConsentAllowsTracking();
        void OptIn();
        void OptOut();
        void Connect();

        bool hasKey() const { return hasKey_; }
        bool connected() const { return connected_; }
        bool optedIn() const { return optedIn_; }
        StoreType storeType() const { return store_; }
        int connectCount() const { return connects_; }

      private:
        friend class Attribution;
        explicit Client(Attribution& owner) : owner_(owner) {}
        Attribution& owner_;
        bool hasKey_ = false;
        bool connected_ = false;
        bool optedIn_ = false;
        StoreType store_ = StoreType::Other;
        int connects_ = 0;
    };

    Attribution();
    Attribution(const Attribution&) = delete;
    Attribution& operator=(const Attribution&) = delete;

    Client& GetClient(std::string_view key);
    // Null until GetClient was called.
    Client* client() { return started_ ? &client_ : nullptr; }

    void SetConsentAllowsTracking(bool allows) { consent_ = allows; }
    const std::vector<AttributionCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

  private:
    void RecordCall(AttributionCall::Op op, std::string detail = {});
    Client client_;
    bool started_ = false;
    bool consent_ = false;
    std::vector<AttributionCall> calls_;
};

}  // namespace platform
