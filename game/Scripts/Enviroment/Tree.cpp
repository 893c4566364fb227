/*
 * Turns a tree's level and cut flag into meshes, collider and health, and moves it through growth,
 * chopping and falling. Start() applies, broadcasts or requests the state depending on the peer's
 * role, and the result arrives in ApplySetup(). GrowthRoutine() leads to TryGrow(), whose
 * broadcast comes back through ApplySetup() as the new level. RequestChop() counts damage and
 * finally sends the cut, which ApplyCut() turns into FallRoutine(). A cut that arrives before the
 * first setup is kept until that setup has chosen a mesh.
 */
#include "Enviroment/Tree.h"

#include <algorithm>
#include <cmath>

#include <engine/Log.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/RoomManager.h"
#include "SDK/AnaliticEventsManager.h"

namespace {

constexpr const char* kRequestState = "RPC_RequestState";
constexpr const char* kSetupAll = "RPC_SetupAll";
constexpr const char* kRequestChop = "RPC_RequestChop";
constexpr const char* kShake = "RPC_Shake";
constexpr const char* kSetCut = "RPC_SetCut";

// Accepts null and leaves an object alone when it is already in the wanted state, so repeating a
// setup does not toggle meshes.
void Show(ew::SceneObject* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* Tree::View() const {
    return GetComponent<net::NetworkedObject>();
}

// RequestState() and BroadcastState() use View() without a null check, so call them only after
// this has returned true.
bool Tree::InRoom() const {
    auto* view = View();
    return view && view->viewId() != 0 && net::Network::Of(world()).InRoom();
}

bool Tree::IsMaster() const {
    return net::Network::Of(world()).IsMasterClient();
}

// Integer division drops the remainder: 25 gives 2, while 9 gives 0 and is raised to 1, so every
// hit counts.
int Tree::DamageFor(int hitValue) {
    return std::max(1, hitValue / 10);
}

int Tree::FirewoodCountFor(TreeLevel level) {
    switch (level) {
        case TreeLevel::TreeLogFirst:
            return 2;
        case TreeLevel::TreeLogTwo:
            return 3;
        default:
            return 1;
    }
}

bool Tree::GetRandomChance() {
    return world().random.Range(0, 100) < SPROUT_CHANCE;
}

// Dividing by the length makes it a unit vector: a draw of (0.3, 0.4) has length 0.5 and becomes
// (0.6, 0.8). The length test avoids dividing by nearly zero.
ew::Vector3 Tree::GenerateRandomAxis() {
    float x = world().random.Range(-1.0f, 1.0f);
    float z = world().random.Range(-1.0f, 1.0f);
    ew::Vector3 v(x, 0, z);
    float length = v.magnitude();
    return length > 0.00001f ? v / length : ew::Vector3::zero();
}

// ---- lifecycle -------------------------------------------------------------------------------------

void Tree::Awake() {
    auto* view = View();
    if (!view) return;
    // The planting peer's level and growth flag. Read before any replayed state is applied, so a
    // buffered growth step that reaches a late joiner first is not overwritten by the planting level.
    const net::Array& data = view->instantiationData();
    // Both values must be present with the right types. Otherwise the tree keeps the level and
    // growth flag it was configured with.
    if (data.size() >= 2 && net::detail::Arg<int>::Ok(data[0]) && net::detail::Arg<bool>::Ok(data[1])) {
        _Level = static_cast<TreeLevel>(net::detail::Arg<int>::Get(data[0]));
        _EnableGrowth = net::detail::Arg<bool>::Get(data[1]);
    }

    // Requests are open to any player, while the calls that change what a peer shows are accepted
    // from the master only.
    view->RegisterRpc<>(kRequestState, net::RpcSender::Anyone, [this] { OnRequestState(); });
    view->RegisterRpc<int, bool>(kSetupAll, net::RpcSender::Master,
                                 [this](int level, bool isCut) { ApplySetup(level, isCut); });
    view->RegisterRpc<int, int>(kRequestChop, net::RpcSender::Anyone,
                                [this](int actorID, int hitValue) { RequestChop(actorID, hitValue); });
    view->RegisterRpc<>(kShake, net::RpcSender::Master, [this] { Shake(); });
    view->RegisterRpc<ew::Vector3>(kSetCut, net::RpcSender::Master,
                                   [this](ew::Vector3 axis) { ApplyCut(axis); });
    // Each setup carries the tree's whole state; a late joiner needs only the newest one.
    net::Network::Of(world()).client().MarkLatestOnly(kSetupAll);
}

void Tree::Start() {
    // Until this is set, OnEnable() leaves growth alone, so the first growth routine is started
    // below and not twice.
    started_ = true;
    if (!InRoom()) {
        // Outside a room (a preview world) the tree shows its own state.
        ApplySetup(static_cast<int>(_Level), _IsCut);
    } else if (IsMaster()) {
        BroadcastState(static_cast<int>(_Level));
    } else {
        RequestState();
    }
    // The timer runs on every peer with growth enabled, but TryGrow() acts only on the master. A
    // peer that takes over as master therefore already has growth running.
    if (_EnableGrowth) growthRoutine_ = StartRoutine(GrowthRoutine());
}

// Growth restarts only if no routine is running: two would both add to _GrowthTimer and make the
// tree grow at double speed.
void Tree::OnEnable() {
    resyncSub_ = RoomManager::ResyncWorld().Add([this] {
        if (InRoom() && !IsMaster()) RequestState();
    });
    // Routines stop while the tree is inactive; growth picks up again when it comes back.
    if (started_ && _EnableGrowth && !_IsCut && !growthRoutine_.running())
        growthRoutine_ = StartRoutine(GrowthRoutine());
}

// The callback captures `this`, so it must not stay subscribed once the tree is disabled or gone.
void Tree::OnDisable() {
    RoomManager::ResyncWorld().Remove(resyncSub_);
    resyncSub_ = 0;
}

// ---- operations ------------------------------------------------------------------------------------

void Tree::Setup() {
    if (!InRoom()) return;
    if (!IsMaster()) {
        RequestState();
    } else if (!broadcast_ || broadcastLevel_ != static_cast<int>(_Level) || broadcastCut_ != _IsCut) {
        // Also reached after a cut: RPC_SetCut does not touch broadcastCut_, so the next call sees
        // a difference and sends a setup that says cut.
        BroadcastState(static_cast<int>(_Level));
    }
}

void Tree::RequestState() {
    double now = time().realtimeSinceStartup;
    // After a request at 10.0 s, one at 10.4 s is dropped and one at 11.0 s goes out. The large
    // negative start value lets the first request through.
    if (now - lastRequestAt_ < REQUEST_INTERVAL) return;
    lastRequestAt_ = now;
    View()->Rpc(kRequestState, net::Target::ToMaster);
}

// The level is a parameter because TryGrow() announces the next one while _Level still holds the
// old. _Level itself changes when the setup reaches ApplySetup().
void Tree::BroadcastState(int level) {
    broadcast_ = true;
    broadcastLevel_ = level;
    broadcastCut_ = _IsCut;
    View()->Rpc(kSetupAll, net::Target::ToAllBuffered, level, _IsCut);
}

void Tree::OnRequestState() {
    if (!IsMaster()) return;
    auto* view = View();
    int requester = view->currentRpc().sender;
    // The answer needs a real player to go to, and actor numbers start above zero.
    if (requester <= 0) return;
    view->RpcToPlayer(kSetupAll, requester, static_cast<int>(_Level), _IsCut);
}

void Tree::TryGrow() {
    if (!InRoom() || !IsMaster() || _IsCut) return;
    // Level 2 may still grow to 3. At level 3 the flag is cleared instead, which also ends the
    // loop in GrowthRoutine().
    if (static_cast<int>(_Level) > 2) {
        _EnableGrowth = false;
        return;
    }
    BroadcastState(static_cast<int>(_Level) + 1);
}

// May run any number of times. It hides all meshes first and then shows those of the given level,
// so nothing of an earlier level stays visible.
void Tree::ApplySetup(int level, bool isCut) {
    _Level = static_cast<TreeLevel>(level);
    _IsCut = isCut;

    // A fall already playing keeps its mesh until it ends (it hides the mesh itself), so a state
    // answer that arrives during the fall does not cut the animation short.
    ew::SceneObject* falling = fallRoutine_.running() ? fallingMesh_.get() : nullptr;
    for (auto& entry : _TreeData) {
        if (entry._TreeMesh.get() != falling) Show(entry._TreeMesh.get(), false);
        Show(entry._TreeStumpMesh.get(), false);
    }
    // An index outside _TreeData leaves every mesh hidden except one that is falling, and keeps
    // the previous health and log values.
    if (level >= 0 && level < static_cast<int>(_TreeData.size())) {
        const TreeData& entry = _TreeData[static_cast<size_t>(level)];
        if (entry._TreeMesh) {
            _TreeMesh = entry._TreeMesh;
            if (entry._TreeMesh.get() != falling) Show(_TreeMesh.get(), !_IsCut);
        }
        Show(entry._TreeStumpMesh.get(), true);
        _IsLog = entry._IsLog;
        _MaxHealth = entry._MaxHealth;
    }
    if (_CapsuleCollider) _CapsuleCollider->SetEnabled(_IsLog && !_IsCut);
    // Each setup of an uncut tree restores full health. Chop damage is counted on the master and
    // not sent, and answering a single requester leaves the master's count untouched.
    _CurrentHealth = _IsCut ? 0 : _MaxHealth;
    _OriginalRotation = transform().rotation();
    _IsSetupComplete = true;

    if (!_IsCut) return;
    // The flag is cleared before the fall starts, so a later setup cannot use the stored axis
    // again. With no pending cut and no fall running, the tree was felled earlier and only its
    // stump is left showing.
    if (_pendingCut) {
        _pendingCut = false;
        if (!fallRoutine_.running()) fallRoutine_ = StartRoutine(FallRoutine(_pendingAxis));
    } else if (!fallRoutine_.running()) {
        Show(_TreeMesh.get(), false);
        if (_CapsuleCollider) _CapsuleCollider->SetEnabled(false);
    }
}

// Only the master counts damage. With 3 health, hits of 10 do 1 each, leaving 2, 1 and 0, and the
// third one fells the tree.
void Tree::RequestChop(int /*actorID*/, int hitValue) {
    if (!InRoom() || !IsMaster() || _IsCut) return;
    View()->Rpc(kShake, net::Target::ToAll);
    _CurrentHealth -= DamageFor(hitValue);
    if (_CurrentHealth > 0) return;
    // Set here rather than on arrival of the cut call, so further chop requests are refused and
    // only one cut is sent. The loot flag must also be set before sending, because the call can
    // start the fall on this peer immediately.
    _IsCut = true;
    _serverSpawnLootPending = true;
    View()->Rpc(kSetCut, net::Target::ToAllBuffered, GenerateRandomAxis());
}

void Tree::Shake() {
    if (_IsCut) return;
    // Two shakes at once would both set the mesh rotation, so a new hit replaces the running
    // shake.
    if (shakeRoutine_.running()) StopRoutine(shakeRoutine_);
    shakeRoutine_ = StartRoutine(ShakeRoutine());
}

void Tree::ApplyCut(ew::Vector3 axis) {
    _IsCut = true;
    if (_CapsuleCollider) _CapsuleCollider->SetEnabled(false);
    // The mesh to turn is known only after a setup; before that, the axis waits for ApplySetup().
    if (_IsSetupComplete) {
        if (!fallRoutine_.running()) fallRoutine_ = StartRoutine(FallRoutine(axis));
    } else {
        _pendingAxis = axis;
        _pendingCut = true;
    }
}

// ---- routines --------------------------------------------------------------------------------------

ew::Routine Tree::FallRoutine(ew::Vector3 axis) {
    // A setup during the fall may point _TreeMesh at another level's mesh, so the routine keeps
    // its own reference. fallingMesh_ tells ApplySetup() which mesh to leave visible.
    ew::Ref<ew::SceneObject> mesh = _TreeMesh;
    fallingMesh_ = mesh;
    if (_CapsuleCollider) _CapsuleCollider->SetEnabled(false);

    if (mesh) {
        ew::Quaternion start = mesh->transform().rotation();
        // The cross product gives a horizontal hinge at right angles to `axis`, and a quarter turn
        // about it lays the trunk along `axis`. For axis (1, 0, 0) the hinge is (0, 0, -1), which
        // carries up to (1, 0, 0).
        ew::Quaternion end =
            ew::Quaternion::AngleAxis(90, ew::Vector3::Cross(ew::Vector3::up(), axis)) * start;
        float elapsed = 0;
        while (elapsed < FALL_TIME) {
            if (!mesh) break;
            mesh->transform().SetRotation(ew::Quaternion::Slerp(start, end, elapsed / FALL_TIME));
            elapsed += time().deltaTime;
            co_await ew::NextFrame();
        }
        // The loop ends before it reaches a full step, so the final rotation is set explicitly.
        // The drop's position below depends on it.
        if (mesh) mesh->transform().SetRotation(end);
    }

    // The peer that granted the cut leaves the drop, even if the master role moved on during the fall
    // (an ad, a handoff): only that peer holds the pending flag, so there is still exactly one drop.
    if (_serverSpawnLootPending && InRoom()) {
        _serverSpawnLootPending = false;
        if (mesh) {
            ew::Transform& t = mesh->transform();
            // The mesh now lies down, so its up direction runs along the ground: an upright tree
            // felled towards (1, 0, 0) leaves its drop 1.5 units along X from its base.
            ew::Vector3 position = t.position() + t.up() * DROP_HEIGHT;
            ew::Quaternion rotation = ew::Quaternion::LookRotation(t.forward(), ew::Vector3::up());
            int count = FirewoodCountFor(_Level);
            bool sprout = GetRandomChance();
            net::Network::Of(world()).Instantiate(_FirewoodDrop, position, rotation, net::Scope::Room,
                                                  net::Array{net::Value(count), net::Value(sprout)});
        }
        if (auto* analytics = AnaliticEventsManager::Instance()) analytics->CutdownTree();
    }

    Show(mesh.get(), false);
    fallingMesh_ = {};
}

ew::Routine Tree::ShakeRoutine() {
    // Starts from the rotation stored at setup, not the mesh's current one, so interrupted shakes
    // cannot add up to a lasting tilt.
    ew::Quaternion base = _OriginalRotation;
    float timer = 0;
    while (timer < SHAKE_TIME) {
        timer += time().deltaTime;
        // Falls from 1 to 0 over the shake: halfway, at 0.125 s, the swing is 1.5 of the 3
        // degrees.
        float damping = 1 - std::clamp(timer / SHAKE_TIME, 0.0f, 1.0f);
        float t = static_cast<float>(time().time);
        if (_TreeMesh) {
            float x = SHAKE_MAGNITUDE * std::sin(SHAKE_FREQUENCY * t) * damping;
            float z = SHAKE_MAGNITUDE * std::cos(SHAKE_FREQUENCY * t) * damping;
            _TreeMesh->transform().SetRotation(base * ew::Quaternion::Euler(x, 0, z));
        }
        co_await ew::NextFrame();
    }
    if (_TreeMesh) _TreeMesh->transform().SetRotation(base);
}

ew::Routine Tree::GrowthRoutine() {
    while (_EnableGrowth) {
        _GrowthTimer = 0;
        // Growth time counts only from the first setup, which also brings the real cut state
        // tested next.
        co_await ew::WaitUntil([this] { return _IsSetupComplete; });
        if (_IsCut) co_return;
        while (_GrowthTimer < _TimeToNextStage) {
            if (_IsCut) co_return;
            _GrowthTimer += time().deltaTime;
            co_await ew::NextFrame();
        }
        // If growth is still enabled, the loop then times the next stage from zero. Peers that are
        // not master pass through here without effect.
        TryGrow();
    }
}
