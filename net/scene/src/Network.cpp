/*
 * Connects a network client to one world. The client is serviced before the frame, and what it
 * reports through the listener methods is looked up by view id and applied to the matching scene
 * object. After the frame, at most sendRate times a second, the state of the objects this peer
 * controls is collected and sent. The map from view id to object is the shared state: Create,
 * Register and Unregister maintain it, and a message reaches an object only while its id is in
 * there.
 */
#include "net/scene/Network.h"

#include <cmath>

#include <engine/Log.h>
#include <engine/World.h>

namespace net {

// Configure runs first so that client_ exists before a hook can use it. The hooks and the scene
// subscription read client_ each time they run, so they go on working after a later Configure has
// replaced it.
Network::Network(ew::World& world) : world_(world) {
    Configure({});
    beforeHook_ = world_.AddFrameHook(ew::FramePhase::BeforeFrame, [this] { BeforeFrame(); });
    afterHook_ = world_.AddFrameHook(ew::FramePhase::AfterFrame, [this] { AfterFrame(); });
    sceneLoadedSub_ = world_.sceneLoaded.Add([this](const std::string&) { client_->SetSceneLoading(false); });
}

Network::~Network() {
    // The hooks and the subscription captured `this`, so they have to go before the object does.
    world_.RemoveFrameHook(beforeHook_);
    world_.RemoveFrameHook(afterHook_);
    world_.sceneLoaded.Remove(sceneLoadedSub_);
    if (client_) {
        client_->SetSceneListener(nullptr);
        client_->RemoveListener(this);
    }
}

Network& Network::Of(ew::World& world) {
    return world.Service<Network>();
}

Network& Network::Current() {
    return Of(ew::World::Current());
}

// May be called again to replace the client; views_ is kept. The old client is detached first, so
// it can't call back into this object while it is being replaced. A config without a clock runs on
// the world's clock.
void Network::Configure(ClientConfig config) {
    if (!config.clock) config.clock = &world_.clock();
    if (client_) {
        client_->SetSceneListener(nullptr);
        client_->RemoveListener(this);
    }
    client_ = std::make_unique<Client>(config);
    client_->SetSceneListener(this);
    client_->AddListener(this);
}

namespace {

// Whether an observed state is the same as the one sent last, up to what nobody can see: a millimetre of
// position, a thousandth of a quaternion component or an animator float (bodies at rest settle by less
// every physics step). Everything else compares exactly.
bool SameObserved(const Value& a, const Value& b) {
    // The tolerance holds per component: a move of 0.9 mm on both x and y still counts as the same
    // position.
    constexpr float kEps = 1e-3f;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case ValueType::Float:
            return std::fabs(*a.As<float>() - *b.As<float>()) <= kEps;
        case ValueType::Double:
            return std::fabs(*a.As<double>() - *b.As<double>()) <= kEps;
        case ValueType::Vector2: {
            const auto &p = *a.As<ew::Vector2>(), &q = *b.As<ew::Vector2>();
            return std::fabs(p.x - q.x) <= kEps && std::fabs(p.y - q.y) <= kEps;
        }
        case ValueType::Vector3: {
            const auto &p = *a.As<ew::Vector3>(), &q = *b.As<ew::Vector3>();
            return std::fabs(p.x - q.x) <= kEps && std::fabs(p.y - q.y) <= kEps &&
                   std::fabs(p.z - q.z) <= kEps;
        }
        case ValueType::Quaternion: {
            const auto &p = *a.As<ew::Quaternion>(), &q = *b.As<ew::Quaternion>();
            return std::fabs(p.x - q.x) <= kEps && std::fabs(p.y - q.y) <= kEps &&
                   std::fabs(p.z - q.z) <= kEps && std::fabs(p.w - q.w) <= kEps;
        }
        case ValueType::Array: {
            const auto &p = *a.As<Array>(), &q = *b.As<Array>();
            if (p.size() != q.size()) return false;
            for (size_t i = 0; i < p.size(); ++i)
                if (!SameObserved(p[i], q[i])) return false;
            return true;
        }
        case ValueType::Table: {
            const auto &p = *a.As<Table>(), &q = *b.As<Table>();
            if (p.size() != q.size()) return false;
            // The sizes are equal here, so finding each key of p in q is enough; q can't hold an
            // extra one.
            for (const auto& [key, value] : p) {
                auto it = q.find(key);
                if (it == q.end() || !SameObserved(value, it->second)) return false;
            }
            return true;
        }
        // Integers end up here, among them the trigger counters, so a single firing is enough to
        // make a state differ.
        default:
            return a == b;
    }
}

}  // namespace

void Network::BeforeFrame() {
    if (world_.isLoadingScene()) client_->SetSceneLoading(true);
    client_->Service();
}

void Network::AfterFrame() {
    // Returns before sendAllObserved_ is cleared, so a full send requested while this peer is
    // alone stays pending until a second player is there.
    if (!client_->InRoom() || client_->OfflineMode() || client_->PlayerList().size() < 2) return;
    double now = world_.time.realtimeSinceStartup;
    // The small tolerance keeps rounding from pushing a send that is just due to the next frame.
    // Sends fall on frames: at 50 frames a second and a rate of 15, the 66.7 ms are over only at
    // the fourth frame, so 80 ms pass between sends.
    if (sendRate <= 0 || now - lastSend_ < 1.0 / sendRate - 1e-9) return;
    lastSend_ = now;
    const bool all = sendAllObserved_;
    sendAllObserved_ = false;
    // writeObserved runs inside this loop, so it must not create or destroy networked objects:
    // that would change views_ during the iteration.
    for (auto& [id, ref] : views_) {
        NetworkedObject* v = ref.get();
        if (!v || !v->isActiveAndEnabled()) continue;
        if (!v->HasObservedState()) continue;
        if (!v->IsMine()) {
            v->lastObservedSent_.reset();  // when it comes back to this peer, its state goes out at once
            continue;
        }
        Value state = v->CollectObserved();
        // Compares with the last state sent, not the last one collected, so slow drift adds up. At
        // 0.4 mm per round the third round is 1.2 mm off and goes out.
        if (!all && v->lastObservedSent_ && SameObserved(*v->lastObservedSent_, state)) continue;
        client_->SendObservedState(id, state);
        v->lastObservedSent_ = std::move(state);
    }
}

void Network::OnJoinedRoom() {
    sendAllObserved_ = true;
}

// The newcomer has none of the earlier states, and objects at rest would otherwise not be sent
// again.
void Network::OnPlayerEnteredRoom(const Player&) {
    sendAllObserved_ = true;
}

// The master controls objects whose owner is not active, so control of some may have moved with
// the switch.
void Network::OnMasterClientSwitched(const Player&) {
    sendAllObserved_ = true;
}

// Calling it twice for a view is harmless. When another live object holds the id, the first one
// keeps it and registered_ stays false here, so a later Unregister of this view leaves the first
// one's entry alone. An entry whose object is gone is simply overwritten.
void Network::Register(NetworkedObject* view) {
    if (view->registered_) return;
    auto it = views_.find(view->viewId_);
    if (it != views_.end() && it->second && it->second.get() != view) {
        ew::Log::Error("[Net] Two objects claim view id " + std::to_string(view->viewId_) + ": '" +
                       it->second->gameObject()->name + "' and '" + view->gameObject()->name + "'");
        return;
    }
    views_[view->viewId_] = ew::Ref<NetworkedObject>(view);
    view->registered_ = true;
}

void Network::Unregister(NetworkedObject* view) {
    if (!view->registered_) return;
    auto it = views_.find(view->viewId_);
    // Erases the entry if it is this view's or its object is already gone, but not if another live
    // view has taken the id.
    if (it != views_.end() && (it->second.get() == view || !it->second)) views_.erase(it);
    view->registered_ = false;
}

NetworkedObject* Network::Find(int viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

std::vector<NetworkedObject*> Network::Objects() const {
    std::vector<NetworkedObject*> out;
    for (auto& [id, ref] : views_)
        if (ref) out.push_back(ref.get());
    return out;
}

// Builds the local object for a view, for this peer's own instantiations and for those reported by
// the client. Returns null when the template is unknown or can't be built.
ew::SceneObject* Network::Create(const InstantiateInfo& info) {
    if (!world_.HasTemplate(info.templateName)) {
        ew::Log::Error("[Net] No template named '" + info.templateName + "' to instantiate view " +
                       std::to_string(info.viewId));
        return nullptr;
    }
    // The same view reported twice yields the object that is already there, not a second copy.
    if (NetworkedObject* existing = Find(info.viewId)) return existing->gameObject();
    ew::World::Scope scope(world_);
    ew::SceneObject* obj;
    {
        // One build around the template's so the view id is known before any component wakes up.
        ew::World::BuildScope build(world_);
        obj = world_.Instantiate(info.templateName, info.position, info.rotation);
        if (!obj) return nullptr;
        auto* view = obj->GetComponent<NetworkedObject>();
        if (!view) view = obj->AddComponent<NetworkedObject>();
        view->network_ = this;
        view->viewId_ = info.viewId;
        view->templateName_ = info.templateName;
        view->data_ = info.data;
        view->creator_ = info.creator;
        view->ownership = info.ownership;
        // Registers before Awake, which then finds registered_ set and does nothing more. Awake
        // also sees a nonzero viewId_ and so doesn't take a scene id.
        Register(view);
    }
    return obj;
}

ew::SceneObject* Network::Instantiate(const std::string& templateName, ew::Vector3 position,
                                      ew::Quaternion rotation, Scope scope, Array data, Ownership ownership) {
    if (!world_.HasTemplate(templateName)) {
        ew::Log::Error("[Net] No template named '" + templateName + "'");
        return nullptr;
    }
    // The client hands out the view id, and 0 means failure. It has to come first, because the
    // local object is built around that id.
    int viewId = client_->Instantiate(templateName, position, rotation, scope, data, ownership);
    if (viewId == 0) {
        ew::Log::Warning("[Net] '" + templateName + "' not instantiated: not in a room");
        return nullptr;
    }
    InstantiateInfo info;
    info.viewId = viewId;
    info.templateName = templateName;
    info.position = position;
    info.rotation = rotation;
    info.data = std::move(data);
    info.creator = client_->LocalActor();
    info.owner = client_->LocalActor();
    info.scope = scope;
    info.ownership = ownership;
    return Create(info);
}

// Null is ignored. Outside a room, or for an object without a view id, only the local object is
// destroyed.
void Network::Destroy(ew::SceneObject* object) {
    if (!object) return;
    if (auto* view = object->GetComponent<NetworkedObject>(); view && view->viewId_ != 0) {
        if (client_->InRoom()) client_->Destroy(view->viewId_);
        // Taking the id out now means later messages for it find nothing; the component's own
        // OnDestroy then has nothing left to unregister.
        Unregister(view);
    }
    world_.Destroy(object);
}

void Network::OnRemoteCall(const RemoteCall& call) {
    NetworkedObject* view = Find(call.viewId);
    if (!view) {
        ew::Log::Debug("[Net] " + call.name + " for unknown view " + std::to_string(call.viewId) +
                       " dropped");
        return;
    }
    ew::World::Scope scope(world_);
    view->Dispatch(call);
}

void Network::OnInstantiate(const InstantiateInfo& info) {
    Create(info);
}

void Network::OnDestroy(int viewId, int) {
    if (NetworkedObject* view = Find(viewId)) {
        Unregister(view);
        world_.Destroy(view->gameObject());
    }
}

void Network::OnOwnershipChanged(int viewId, int oldOwner, int newOwner) {
    if (NetworkedObject* view = Find(viewId)) {
        ew::World::Scope scope(world_);
        view->ownershipChanged.Invoke(oldOwner, newOwner);
    }
}

void Network::OnObservedState(int viewId, int, const Value& data) {
    if (NetworkedObject* view = Find(viewId)) {
        // A state that arrives for an object this peer controls is ignored, so it can't overwrite
        // what is simulated here.
        if (!view->IsMine()) view->ApplyObserved(data);
    }
}

// An unknown scene is logged and the current one stays. Otherwise the client is marked as loading
// here, BeforeFrame repeats that while the world loads, and the sceneLoaded subscription ends it.
void Network::OnLoadScene(const std::string& scene) {
    if (!world_.HasScene(scene)) {
        ew::Log::Error("[Net] The room's scene '" + scene + "' is unknown here");
        return;
    }
    world_.LoadScene(scene);
    client_->SetSceneLoading(true);
}

void Network::OnLeftRoom() {
    // Objects instantiated in the room have no view any more; scene objects keep theirs.
    for (auto it = views_.begin(); it != views_.end();) {
        NetworkedObject* v = it->second.get();
        if (!v || !v->isSceneObject()) {
            // Cleared along with the entry, so that destroying the object later doesn't touch an
            // entry made for the same id in the next room. The object itself is not destroyed
            // here.
            if (v) v->registered_ = false;
            it = views_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace net
