/*
 * Stands in for an attribution client by keeping its settings in memory and recording each client
 * call in order. GetClient hands out the one client the object owns, and the client reports its
 * calls back through owner_. Connecting depends only on whether the last GetClient had a key.
 */
#include "platform/Attribution.h"

#include <cstdlib>

#include "engine/Log.h"

namespace platform {

const char* StoreTypeName(StoreType type) {
    switch (type) {
        case StoreType::GooglePlay:
            return "GooglePlay";
        case StoreType::AppStore:
            return "AppStore";
        case StoreType::Other:
            return "Other";
    }
    return "Other";
}

const char* AttributionOpName(AttributionCall::Op op) {
    using Op = AttributionCall::Op;
    switch (op) {
        case Op::GetClient:
            return "GetClient";
        case Op::SetStoreType:
            return "SetStoreType";
        case Op::ConsentAllowsTracking:
            return "ConsentAllowsTracking";
        case Op::OptIn:
            return "OptIn";
        case Op::OptOut:
            return "OptOut";
        case Op::Connect:
            return "Connect";
    }
    return "?";
}

// An unset variable and an empty one both give an empty string, which GetClient treats as no key.
std::string AttributionKeySetting() {
    const char* value = std::getenv(kAttributionKeyVariable);
    return value ? std::string(value) : std::string();
}

// The client refers back to this object, so the Attribution must stay at its address while the
// client is in use.
Attribution::Attribution() : client_(*this) {}

void Attribution::RecordCall(AttributionCall::Op op, std::string detail) {
    calls_.push_back({op, std::move(detail)});
}

Attribution::Client& Attribution::GetClient(std::string_view key) {
    started_ = true;
    // Only the presence of the key is kept; its text goes neither into the call record nor into
    // the log.
    client_.hasKey_ = !key.empty();
    RecordCall(AttributionCall::Op::GetClient, client_.hasKey_ ? "key set" : "key empty");
    ew::Log::Debug(std::string("[Attribution] client requested, key ") + (client_.hasKey_ ? "set" : "empty"));
    return client_;
}

void Attribution::Client::SetStoreType(StoreType type) {
    store_ = type;
    owner_.RecordCall(AttributionCall::Op::SetStoreType, StoreTypeName(type));
}

bool Attribution::Client::ConsentAllowsTracking() {
    bool allows = owner_.consent_;
    owner_.RecordCall(AttributionCall::Op::ConsentAllowsTracking, allows ? "true" : "false");
    return allows;
}

void Attribution::Client::OptIn() {
    optedIn_ = true;
    owner_.RecordCall(AttributionCall::Op::OptIn);
}

void Attribution::Client::OptOut() {
    optedIn_ = false;
    owner_.RecordCall(AttributionCall::Op::OptOut);
}

// An attempt without a key is still counted and recorded, and it also ends an earlier connection.
void Attribution::Client::Connect() {
    ++connects_;
    owner_.RecordCall(AttributionCall::Op::Connect);
    if (!hasKey_) {
        connected_ = false;
        ew::Log::Warning("[Attribution] connect without a key: attribution stays off");
        return;
    }
    connected_ = true;
}

}  // namespace platform
