/*
 * Grows a plot through three stages, swaps its meshes for lootable carrots, and starts over once
 * those are picked. The master alone runs the timing: Grow waits out the stages and calls Harvest,
 * RPC_OnCarrotPicked counts down, and RestartLater begins the next cycle. Stage and count reach
 * the other peers through unbuffered calls, so joining players are told separately, and OnResync
 * lets a new master take over. GrowthSeconds and RestoreGrowth carry the progress through a save.
 */
#include "Enviroment/FarmPlot.h"

#include <algorithm>

#include <engine/Json.h>
#include <engine/SceneObject.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "Managers/RoomManager.h"

net::NetworkedObject* FarmPlot::View() const {
    return GetComponent<net::NetworkedObject>();
}

// False outside a room, so nothing grows until the room is joined.
bool FarmPlot::IsMaster() const {
    auto& network = net::Network::Of(world());
    return network.InRoom() && network.IsMasterClient();
}

void FarmPlot::Awake() {
    if (auto* view = View()) {
        view->RegisterRpc<int>("SetGrowthStage", net::RpcSender::Master,
                               [this](int s) { SetGrowthStage(s); });
        view->RegisterRpc<>("HideCarrotMeshes", net::RpcSender::Master, [this] { HideCarrotMeshes(); });
        view->RegisterRpc<int>("SetGrowCount", net::RpcSender::Master, [this](int n) { SetGrowCount(n); });
    }
    resyncHandler_ = RoomManager::ResyncWorld().Add([this] { OnResync(); }, this);
    if (auto* network = world().FindService<net::Network>()) {
        network->client().AddListener(this);
        listening_ = &network->client();
    }
}

void FarmPlot::OnDestroy() {
    RoomManager::ResyncWorld().RemoveAll(this);
    if (listening_) {
        auto* network = world().FindService<net::Network>();
        if (network && &network->client() == listening_) listening_->RemoveListener(this);
        listening_ = nullptr;
    }
}

// The growth calls are not buffered: the master tells a player who joins how far the plot has grown.
void FarmPlot::OnPlayerEnteredRoom(const net::Player& player) {
    // A negative stage means no growth call has been applied yet, so there is nothing to tell.
    // Stage 3 must go out as the hide call, because SetGrowthStage would switch the meshes on
    // again.
    auto* view = View();
    if (!IsMaster() || !view || view->viewId() == 0 || stage < 0) return;
    if (stage > 2)
        view->RpcToPlayer("HideCarrotMeshes", player.actor);
    else
        view->RpcToPlayer("SetGrowthStage", player.actor, stage);
    view->RpcToPlayer("SetGrowCount", player.actor, _GrowCount);
}

void FarmPlot::Start() {
    if (IsMaster() && !Growing()) StartGrowth(0);
}

// A new master (after a handoff or a leave) carries the plot on; its copies of the carrot loot know
// their plot, so carrots still lying are waited for.
void FarmPlot::OnResync() {
    if (!IsMaster() || Growing() || restartRoutine_.running()) return;
    auto& network = net::Network::Of(world());
    // Carrots already being destroyed are left out: counting one would leave the plot waiting for
    // a pick that cannot come.
    int lying = 0;
    for (auto* v : network.Objects()) {
        auto* loot = v ? v->GetComponent<LootableObject>() : nullptr;
        if (loot && loot->_FarmPlot.get() == this && !loot->gameObject()->destroying()) ++lying;
    }
    if (lying > 0) {
        _GrowCount = lying;
        harvested_ = true;
        Send("SetGrowCount", lying);
        return;
    }
    // No carrots are lying, so the cycle begins at 0: cycleStart_ is set only where Grow runs, and
    // the former master's progress is not known here.
    StartGrowth(0);
}

// Both routines are stopped first, so a pending restart cannot launch a second Grow beside this
// one.
void FarmPlot::StartGrowth(float fromSeconds) {
    StopRoutine(growRoutine_);
    StopRoutine(restartRoutine_);
    harvested_ = false;
    growRoutine_ = StartRoutine(Grow(fromSeconds));
}

// Without a room or a view id the value is applied on this peer directly. That path knows just
// these two names; any other call would be dropped silently, so a new one needs its own branch.
void FarmPlot::Send(const char* rpc, int value) {
    auto* view = View();
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom()) {
        view->Rpc(rpc, net::Target::ToAll, value);
        return;
    }
    if (std::string(rpc) == "SetGrowthStage")
        SetGrowthStage(value);
    else if (std::string(rpc) == "SetGrowCount")
        SetGrowCount(value);
}

ew::Routine FarmPlot::Grow(float fromSeconds) {
    // Stages already over are skipped, except the last, so a start at the very end still shows
    // stage 2 before the harvest. With ends 10, 20 and 30 and a start at 15, stage 1 is sent and
    // lasts 5 s, then stage 2 lasts 10 s.
    const float ends[] = {growDelay1, growDelay1 + growDelay2, CycleSeconds()};
    float t = std::clamp(fromSeconds, 0.0f, CycleSeconds());
    // Backdated by the time already grown: a start at 15 when the clock reads 100 stores 85, so at
    // 104 GrowthSeconds gives 19.
    cycleStart_ = time().time - static_cast<double>(t);
    for (int s = 0; s < 3; ++s) {
        if (t >= ends[s] && s < 2) continue;
        // Checked again after each wait, since the master role may have moved meanwhile and two
        // peers must not drive one plot.
        if (!IsMaster()) co_return;
        Send("SetGrowthStage", s);
        if (ends[s] > t) co_await ew::WaitSeconds(ends[s] - t);
        t = ends[s];
    }
    if (!IsMaster()) co_return;
    Harvest();
}

void FarmPlot::Harvest() {
    auto& network = net::Network::Of(world());
    auto* view = View();
    const bool inRoom = view && view->viewId() != 0 && network.InRoom();
    if (inRoom)
        view->Rpc("HideCarrotMeshes", net::Target::ToAll);
    else
        HideCarrotMeshes();
    int spawned = 0;
    for (const auto& mesh : carrotMeshes) {
        if (!mesh) continue;
        ew::SceneObject* o = network.Instantiate(lootableTemplate, mesh->position(),
                                                 ew::Quaternion::identity(), net::Scope::Room);
        if (!o) continue;
        ++spawned;
        // The link is set directly here and sent buffered to the others, so that whichever peer
        // becomes master later can recognise these carrots in OnResync.
        if (auto* loot = o->GetComponent<LootableObject>()) loot->SetFarmPlot(this);
        auto* lootView = o->GetComponent<net::NetworkedObject>();
        if (inRoom && lootView && lootView->viewId() != 0)
            lootView->Rpc("RPC_SetFarmPlotViewID", net::Target::ToOthersBuffered, view->viewId());
    }
    harvested_ = true;
    _GrowCount = static_cast<int>(carrotMeshes.size());
    Send("SetGrowCount", _GrowCount);
    // Nothing could be spawned: nobody can pick anything, so the plot starts again.
    if (spawned == 0 && _GrowCount > 0) {
        Send("SetGrowCount", 0);
        restartRoutine_ = StartRoutine(RestartLater());
    }
}

void FarmPlot::RPC_OnCarrotPicked() {
    // Send lowers the count through SetGrowCount, and the next test reads _GrowCount back, so it
    // relies on the call having already run on this peer. The running check keeps a further pick
    // from starting a second restart.
    if (!IsMaster()) return;
    Send("SetGrowCount", _GrowCount - 1);
    if (_GrowCount <= 0 && !restartRoutine_.running()) restartRoutine_ = StartRoutine(RestartLater());
}

// Starts Grow itself: StartGrowth would stop restartRoutine_, which is this very routine.
ew::Routine FarmPlot::RestartLater() {
    co_await ew::WaitSeconds(restartDelay);
    if (!IsMaster()) co_return;
    harvested_ = false;
    growRoutine_ = StartRoutine(Grow(0));
}

// Any value other than 1 or 2 gets the stage 0 height. The meshes are also switched on again,
// which brings them back after a harvest hid them.
void FarmPlot::SetGrowthStage(int value) {
    stage = value;
    const float y = value == 2 ? stage2_Y : value == 1 ? stage1_Y : stage0_Y;
    for (const auto& mesh : carrotMeshes) {
        if (!mesh) continue;
        ew::Vector3 p = mesh->localPosition;
        mesh->localPosition = {p.x, y, p.z};
        mesh->gameObject()->SetActive(true);
    }
}

void FarmPlot::HideCarrotMeshes() {
    stage = 3;
    for (const auto& mesh : carrotMeshes)
        if (mesh) mesh->gameObject()->SetActive(false);
}

int FarmPlot::GrowthSeconds() const {
    if (!IsMaster()) return 0;
    // Carrots lying are saved as loot of their own: a plot waiting for them starts its cycle again.
    if (harvested_ || restartRoutine_.running() || !growRoutine_.running()) return 0;
    // Whole seconds, with the fraction cut off: 19.8 is reported as 19.
    return std::max(0, static_cast<int>(time().time - cycleStart_));
}

std::string FarmPlot::ReportName() const {
    auto* view = View();
    return "farmPlot:" + std::to_string(view ? view->viewId() : 0);
}

void FarmPlot::ReportState(ew::Json& out) const {
    out["stage"] = stage;
    out["growCount"] = _GrowCount;
    out["growing"] = Growing();
    out["growthSeconds"] = GrowthSeconds();
}

// Replaces a cycle that is already running. Negative seconds count as 0, and Grow clamps a value
// beyond the cycle to its end, which leads to a harvest without any wait.
void FarmPlot::RestoreGrowth(int seconds) {
    if (!IsMaster()) return;
    StartGrowth(static_cast<float>(std::max(seconds, 0)));
}
