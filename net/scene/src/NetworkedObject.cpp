/*
 * Implements the networked component: it claims a view id on waking, sends and dispatches remote
 * calls, and writes or applies the observed state. Questions of control go to the client through
 * network_, so they need a view id first. On the controlling peer CollectObserved packs pose,
 * custom state and trigger counters into one table; on the others ApplyObserved unpacks it, and
 * Update moves the object towards the received pose frame by frame.
 */
#include "net/scene/NetworkedObject.h"

#include <cmath>

#include <engine/Animator.h>
#include <engine/Log.h>
#include <engine/SceneObject.h>
#include <engine/World.h>

#include "net/scene/Network.h"

namespace net {

const char* RpcSenderName(RpcSender s) {
    switch (s) {
        case RpcSender::Anyone:
            return "anyone";
        case RpcSender::Master:
            return "master";
        case RpcSender::Owner:
            return "owner";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "?";
}

void NetworkedObject::Awake() {
    network_ = &Network::Of(world());
    // An instantiated object already has its id from Network::Create; only objects placed in a
    // scene take the fixed one. With neither, the object stays unregistered and its remote calls
    // are refused.
    if (viewId_ == 0 && sceneViewId > 0) {
        viewId_ = sceneViewId;
        templateName_ = gameObject()->name;
    }
    if (viewId_ != 0) network_->Register(this);
}

void NetworkedObject::OnDestroy() {
    if (network_) network_->Unregister(this);
    if (triggers_.animator && triggers_.hook) triggers_.animator->triggerFired.Remove(triggers_.hook);
    triggers_.hook = 0;
}

void NetworkedObject::StreamAnimatorTriggers(ew::Animator* animator, std::vector<std::string> triggers) {
    // The old hook must be removed before the reset below forgets its id. A null animator or an
    // empty list therefore just ends the streaming.
    if (triggers_.animator && triggers_.hook) triggers_.animator->triggerFired.Remove(triggers_.hook);
    triggers_ = TriggerStream{};
    if (!animator || triggers.empty()) return;
    triggers_.animator = animator;
    triggers_.names = std::move(triggers);
    triggers_.counts.assign(triggers_.names.size(), 0);
    // The hook belongs to the animator, which may outlive this component, so it holds a Ref and
    // checks it rather than a bare `this`.
    ew::Ref<NetworkedObject> self(this);
    triggers_.hook = animator->triggerFired.Add([self](const std::string& name) {
        if (self) self->CountTrigger(name);
    });
}

void NetworkedObject::CountTrigger(const std::string& name) {
    // Only the controller's own firings go out; a copy's local firings stay local.
    if (triggers_.replaying || !IsMine()) return;
    for (size_t i = 0; i < triggers_.names.size(); ++i)
        if (triggers_.names[i] == name) triggers_.counts[i] = (triggers_.counts[i] + 1) % kTriggerCounterWrap;
}

// Replays the firings between the stored counters and the received ones. The list must be as long
// as the local one, since counters are matched by position; every peer has to list the same
// triggers in the same order.
void NetworkedObject::ApplyTriggers(const Value& counters) {
    const Array* a = counters.As<Array>();
    ew::Animator* animator = triggers_.animator.get();
    if (!a || a->size() != triggers_.names.size() || !animator) return;
    // Without earlier counters there is nothing to measure a difference from, so the first message
    // only sets them.
    const bool first = !triggers_.known;
    triggers_.known = true;
    triggers_.replaying = true;
    for (size_t i = 0; i < a->size(); ++i) {
        if (!detail::Arg<int>::Ok((*a)[i])) continue;
        const int got = detail::Arg<int>::Get((*a)[i]);
        if (got < 0 || got >= kTriggerCounterWrap) continue;
        // Adding the wrap keeps the difference positive across the turn: from 126 to 1 is (1 - 126
        // + 128) % 128 = 3 firings.
        const int fired = (got - triggers_.counts[i] + kTriggerCounterWrap) % kTriggerCounterWrap;
        // Stored even when nothing is replayed, so a skipped gap of 5 isn't counted again with the
        // next message.
        triggers_.counts[i] = got;
        if (first || fired > kMaxTriggerReplay) continue;
        for (int n = 0; n < fired && triggers_.animator; ++n) animator->SetTrigger(triggers_.names[i]);
    }
    triggers_.replaying = false;
}

int NetworkedObject::ownerActor() const {
    if (!network_ || viewId_ == 0) return 0;
    return network_->client().ControllerOf(viewId_);
}

bool NetworkedObject::IsMine() const {
    if (!network_ || viewId_ == 0) return false;
    return network_->client().IsMine(viewId_);
}

// Returns whether the client accepted the request. The event is raised here only if the controller
// has already changed by the time the client returns.
bool NetworkedObject::TransferOwnership(int actor) {
    if (!network_ || viewId_ == 0) return false;
    int before = ownerActor();
    bool sent = network_->client().TransferOwnership(viewId_, actor);
    int after = ownerActor();
    if (sent && before != after) ownershipChanged.Invoke(before, after);
    return sent;
}

bool NetworkedObject::SendRpc(std::string_view name, Target target, int actor, Array args) {
    if (!network_ || viewId_ == 0) {
        ew::Log::Warning("[Net] " + std::string(name) + " not sent: '" + gameObject()->name +
                         "' has no view id");
        return false;
    }
    return network_->client().RemoteCall(viewId_, name, target, std::move(args), actor);
}

// Runs a received call after checking, in this order, that it is registered, that its sender is
// allowed and that its arguments fit.
void NetworkedObject::Dispatch(const RemoteCall& call) {
    auto it = rpcs_.find(call.name);
    auto drop = [&](const std::string& why) {
        ew::Log::Warning("[Net] Dropped " + call.name + " on view " + std::to_string(viewId_) +
                         " from actor " + std::to_string(call.sender) + ": " + why);
    };
    if (it == rpcs_.end()) {
        drop("no such call");
        return;
    }
    const Handler& h = it->second;
    // Uses the stamp from the time of sending, so a call from a former master still passes after a
    // switch. The owner check below compares with the controller at the time of arrival.
    if (h.who == RpcSender::Master && !call.senderWasMaster) {
        drop("only the master may send it");
        return;
    }
    if (h.who == RpcSender::Owner && call.sender != ownerActor()) {
        drop("only the object's owner may send it");
        return;
    }
    // The count has to be compared first: check and invoke index the array by position without
    // looking at its size.
    if (call.args.size() != h.arity || !h.check(call.args)) {
        std::string got;
        for (auto& a : call.args) got += (got.empty() ? "" : ",") + std::string(ValueTypeName(a.type()));
        drop("arguments (" + got + ") do not match (" + h.signature + ")");
        return;
    }
    // A handler may trigger another call that runs on this view at once; restoring gives the outer
    // handler its own sender back.
    RpcInfo saved = current_;
    current_ = RpcInfo{call.sender, call.senderWasMaster, call.serverTime, call.local};
    h.invoke(call.args);
    current_ = saved;
}

Value NetworkedObject::CollectObserved() const {
    Table t;
    if (observeTransform) {
        t["p"] = Value(transform().position());
        t["r"] = Value(transform().rotation());
    }
    if (writeObserved) t["c"] = writeObserved();
    if (triggers_.animator) {
        Array counts;
        for (int c : triggers_.counts) counts.emplace_back(static_cast<int32_t>(c));
        t["t"] = Value(std::move(counts));
        triggers_.known = true;  // the others go on from these counts, and so does this peer if it hands over
    }
    return Value(std::move(t));
}

void NetworkedObject::ApplyObserved(const Value& data) {
    const Table* t = data.As<Table>();
    if (!t) return;
    if (observeTransform) {
        ew::Vector3 p;
        ew::Quaternion r;
        // A missing or non-finite position discards the rotation with it, and the previous target
        // stays.
        if (TryGet(*t, "p", p) && p.IsFinite()) {
            // The first pose is applied directly, so a new copy appears in place instead of
            // gliding there from where it was created.
            if (!hasTarget_) transform().SetPosition(p);
            targetPos_ = p;
            if (TryGet(*t, "r", r)) {
                if (!hasTarget_) transform().SetRotation(r);
                targetRot_ = r;
            } else {
                targetRot_ = transform().rotation();
            }
            hasTarget_ = true;
        }
    }
    if (readObserved) {
        auto c = t->find("c");
        if (c != t->end()) readObserved(c->second);
    }
    // After the rest of the state, so what a trigger shows goes with the state it was fired in.
    if (triggers_.animator) {
        auto tr = t->find("t");
        if (tr != t->end()) ApplyTriggers(tr->second);
    }
}

void NetworkedObject::Update() {
    if (!observeTransform || !hasTarget_ || IsMine()) return;
    ew::Vector3 p = transform().position();
    // Far behind (a teleport, a long stall): jump; otherwise close in smoothly.
    if ((p - targetPos_).sqrMagnitude() > 100.0f) {
        transform().SetPositionAndRotation(targetPos_, targetRot_);
        return;
    }
    // The exponential makes the approach independent of the frame rate: one step of 1/30 s covers
    // 39% of the way, and two steps of 1/60 s at 22% each cover the same.
    float k = 1.0f - std::exp(-15.0f * time().deltaTime);
    transform().SetPositionAndRotation(ew::Vector3::Lerp(p, targetPos_, k),
                                       ew::Quaternion::Slerp(transform().rotation(), targetRot_, k));
}

}  // namespace net
