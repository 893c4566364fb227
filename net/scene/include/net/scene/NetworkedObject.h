#pragma once
// NetworkedObject: the component that makes a scene object known to every peer of a room.
//
// It carries the object's view id (0 until assigned; scene objects get their fixed id from the scene,
// `sceneViewId` < 1000; instantiated objects actor * 1000 + n), its owner, template name and
// instantiation data, the remote calls its components registered, and optionally an observed state that
// streams from the controlling peer to the others about 15 times a second and is interpolated there.
//
// Remote calls are registered with typed arguments and with who may send them:
//
//   view->RegisterRpc<float>("RPC_SetFuel", RpcSender::Master, [this](float fuel) { ... });
//   view->Rpc("RPC_SetFuel", net::Target::ToOthersBuffered, currentFuel);
//
// The dispatcher drops (and logs) calls whose sender is not allowed, whose argument count or types do
// not match, or that name no registered call. Inside a handler `currentRpc()` tells who sent it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <engine/Component.h>
#include <engine/Event.h>
#include <engine/Math.h>
#include <engine/Ref.h>

#include "net/Types.h"
#include "net/Value.h"

namespace ew {
class Animator;
}

namespace net {

class Network;

// Who may send a remote call.
enum class RpcSender { Anyone, Master, Owner };
const char* RpcSenderName(RpcSender s);

struct RpcInfo {
    int sender = 0;                // actor number of the sender
    bool senderWasMaster = false;  // as stamped by the server when the call was sent
    int32_t serverTime = 0;
    bool local = false;  // ran on the sender at once
};

namespace detail {
// How a C++ argument type is read from a Value. int accepts 32- and 64-bit integers that fit; float
// accepts float and double; everything else must match exactly. `Value` accepts anything.
template <class T>
struct Arg;
template <>
struct Arg<bool> {
    static bool Ok(const Value& v) { return v.As<bool>() != nullptr; }
    static bool Get(const Value& v) { return *v.As<bool>(); }
    static constexpr const char* name = "bool";
};
template <>
struct Arg<int> {
    static bool Ok(const Value& v) {
        if (v.As<int32_t>()) return true;
        if (auto* l = v.As<int64_t>()) return *l >= INT32_MIN && *l <= INT32_MAX;
        return false;
    }
    static int Get(const Value& v) {
        if (auto* i = v.As<int32_t>()) return *i;
        return static_cast<int>(*v.As<int64_t>());
    }
    static constexpr const char* name = "int";
};
template <>
struct Arg<float> {
    static bool Ok(const Value& v) { return v.As<float>() || v.As<double>(); }
    static float Get(const Value& v) {
        if (auto* f = v.As<float>()) return *f;
        return static_cast<float>(*v.As<double>());
    }
    static constexpr const char* name = "float";
};
template <>
struct Arg<std::string> {
    static bool Ok(const Value& v) { return v.As<std::string>() != nullptr; }
    static std::string Get(const Value& v) { return *v.As<std::string>(); }
    static constexpr const char* name = "string";
};
template <class T>
struct ExactArg {
    static bool Ok(const Value& v) { return v.As<T>() != nullptr; }
    static T Get(const Value& v) { return *v.As<T>(); }
};
template <>
struct Arg<ew::Vector2> : ExactArg<ew::Vector2> {
    static constexpr const char* name = "Vector2";
};
template <>
struct Arg<ew::Vector3> : ExactArg<ew::Vector3> {
    static constexpr const char* name = "Vector3";
};
template <>
struct Arg<ew::Quaternion> : ExactArg<ew::Quaternion> {
    static constexpr const char* name = "Quaternion";
};
template <>
struct Arg<Array> : ExactArg<Array> {
    static constexpr const char* name = "array";
};
template <>
struct Arg<Table> : ExactArg<Table> {
    static constexpr const char* name = "table";
};
template <>
struct Arg<Value> {
    static bool Ok(const Value&) { return true; }
    static Value Get(const Value& v) { return v; }
    static constexpr const char* name = "any";
};

template <class T>
Value ToValue(T&& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, int> || std::is_same_v<D, bool> || std::is_same_v<D, float> ||
                  std::is_same_v<D, std::string> || std::is_same_v<D, ew::Vector2> ||
                  std::is_same_v<D, ew::Vector3> || std::is_same_v<D, ew::Quaternion> ||
                  std::is_same_v<D, Array> || std::is_same_v<D, Table> || std::is_same_v<D, Value>)
        return Value(std::forward<T>(v));
    else if constexpr (std::is_same_v<D, double>)
        return Value(static_cast<float>(v));
    else if constexpr (std::is_convertible_v<D, std::string_view>)
        return Value(std::string(std::string_view(v)));
    else if constexpr (std::is_integral_v<D>)
        return Value(static_cast<int32_t>(v));
    else
        static_assert(sizeof(D) == 0, "unsupported remote-call argument type");
}
}  // namespace detail

class NetworkedObject : public ew::Component {
  public:
    // ---- set by content ---------------------------------------------------------------------------
    int sceneViewId = 0;  // fixed id (1..999) of an object that is part of the scene
    Ownership ownership = Ownership::Transferable;
    // Streams position and rotation from the controlling peer; other peers interpolate towards it.
    bool observeTransform = false;
    // Extra observed state: written on the controlling peer, read on the others (e.g. animator
    // parameters). Both optional.
    std::function<Value()> writeObserved;
    std::function<void(const Value&)> readObserved;
    // Animator triggers that stream from the controlling peer: every firing of one of `triggers` there
    // fires it once on every other peer's copy. A small counter per trigger rides the observed state, so a
    // firing costs one byte in the next state message, two firings between two messages are both
    // replayed, and a copy that sees the object for the first time (a late joiner) replays nothing.
    // Triggers every peer fires by itself (through a remote call to all) are not to be listed here.
    void StreamAnimatorTriggers(ew::Animator* animator, std::vector<std::string> triggers);
    // Firings a copy replays at most from one state message; a larger gap (a long stall) is skipped.
    static constexpr int kMaxTriggerReplay = 4;
    // Counters wrap here (one byte on the wire).
    static constexpr int kTriggerCounterWrap = 128;

    // ---- identity ---------------------------------------------------------------------------------
    int viewId() const { return viewId_; }
    bool isSceneObject() const { return sceneViewId > 0; }
    const std::string& templateName() const { return templateName_; }
    const Array& instantiationData() const { return data_; }
    int creatorActor() const { return creator_; }
    // The actor that controls the object: its owner while active, else the master.
    int ownerActor() const;
    // This peer controls the object (in offline mode: always, once it has a view id).
    bool IsMine() const;
    // Raised with (old owner, new owner) when ownership changes.
    ew::Event<int, int> ownershipChanged;

    // Hands the object to `actor` (0: to the room). Allowed for its controller and the master.
    bool TransferOwnership(int actor);

    // ---- remote calls -----------------------------------------------------------------------------
    template <class... Args, class F>
    void RegisterRpc(const std::string& name, RpcSender who, F&& fn) {
        Handler h;
        h.who = who;
        h.arity = sizeof...(Args);
        h.signature = Signature<Args...>();
        std::function<void(Args...)> f(std::forward<F>(fn));
        h.check = [](const Array& a) { return CheckArgs<Args...>(a, std::index_sequence_for<Args...>{}); };
        h.invoke = [f](const Array& a) { InvokeWith<Args...>(f, a, std::index_sequence_for<Args...>{}); };
        rpcs_[name] = std::move(h);
    }
    // Member-function form: view->RegisterRpc("TakeDamage", RpcSender::Anyone, this, &Wolf::TakeDamage);
    template <class C, class R, class... Args>
    void RegisterRpc(const std::string& name, RpcSender who, C* self, R (C::*method)(Args...)) {
        RegisterRpc<std::decay_t<Args>...>(
            name, who, [self, method](std::decay_t<Args>... a) { (self->*method)(a...); });
    }
    bool HasRpc(const std::string& name) const { return rpcs_.count(name) > 0; }

    template <class... Args>
    bool Rpc(std::string_view name, Target target, Args&&... args) {
        return SendRpc(name, target, 0, Array{detail::ToValue(std::forward<Args>(args))...});
    }
    template <class... Args>
    bool RpcToPlayer(std::string_view name, int actor, Args&&... args) {
        return SendRpc(name, Target::ToPlayer, actor, Array{detail::ToValue(std::forward<Args>(args))...});
    }
    // Who sent the call being handled (valid inside a handler).
    const RpcInfo& currentRpc() const { return current_; }

    // ---- engine hooks -----------------------------------------------------------------------------
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    friend class Network;
    // The observed state this peer sent last (while it controls the object): an unchanged state is not
    // sent again, so objects at rest cost nothing.
    std::optional<Value> lastObservedSent_;
    struct Handler {
        RpcSender who = RpcSender::Anyone;
        size_t arity = 0;
        std::string signature;
        std::function<bool(const Array&)> check;
        std::function<void(const Array&)> invoke;
    };
    template <class... Args>
    static std::string Signature() {
        std::string s;
        ((s += (s.empty() ? "" : ","), s += detail::Arg<Args>::name), ...);
        return s;
    }
    template <class... Args, size_t... I>
    static bool CheckArgs(const Array& a, std::index_sequence<I...>) {
        return (true && ... && detail::Arg<Args>::Ok(a[I]));
    }
    template <class... Args, size_t... I>
    static void InvokeWith(const std::function<void(Args...)>& f, const Array& a, std::index_sequence<I...>) {
        f(detail::Arg<Args>::Get(a[I])...);
    }
    bool SendRpc(std::string_view name, Target target, int actor, Array args);
    void Dispatch(const RemoteCall& call);
    void ApplyObserved(const Value& data);
    Value CollectObserved() const;
    bool HasObservedState() const { return observeTransform || writeObserved || triggers_.animator; }
    void CountTrigger(const std::string& name);
    void ApplyTriggers(const Value& counters);

    Network* network_ = nullptr;
    int viewId_ = 0;
    std::string templateName_;
    Array data_;
    int creator_ = 0;
    bool registered_ = false;
    std::unordered_map<std::string, Handler> rpcs_;
    RpcInfo current_;
    // The streamed animator triggers: per trigger the firings counted on the controlling peer (taken over
    // from the last state message on the others, so a new controller goes on from there).
    struct TriggerStream {
        ew::Ref<ew::Animator> animator;
        int hook = 0;
        std::vector<std::string> names;
        std::vector<int> counts;
        mutable bool known = false;  // counters were sent or a state message with counters has arrived
        bool replaying = false;      // firing what a message brought (not counted again)
    };
    TriggerStream triggers_;
    // Interpolation towards the last observed pose.
    bool hasTarget_ = false;
    ew::Vector3 targetPos_;
    ew::Quaternion targetRot_;
};

}  // namespace net
