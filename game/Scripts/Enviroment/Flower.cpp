/*
 * Gives a flower one colour for the whole room and carries out its picking on every peer. The
 * controlling peer draws the colour index in Start and sends it buffered, while Interact turns a
 * press into a room-wide call, or a local one outside a room. Both routes end in
 * StartPickSequence, whose coroutine animates first and then splits by role: a peer holding a HUD
 * credits its player, and the controlling peer reports to the spawner and removes the object.
 */
#include "Enviroment/Flower.h"

#include <engine/Random.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/SeedSpawner.h"
#include "Player/PlayerCanvas.h"

net::NetworkedObject* Flower::View() const {
    return GetComponent<net::NetworkedObject>();
}

bool Flower::SentByCreatorOrOwner() const {
    auto* view = View();
    if (!view) return false;
    int sender = view->currentRpc().sender;
    return sender == view->creatorActor() || sender == view->ownerActor();
}

void Flower::Awake() {
    auto* view = View();
    if (!view) return;
    // An id that finds no object, or one without a SeedSpawner, leaves the current spawner in
    // place.
    view->RegisterRpc<int>("RPC_SetSpawner", net::RpcSender::Master, [this](int viewId) {
        auto* v = net::Network::Of(world()).Find(viewId);
        if (SeedSpawner* s = v ? v->GetComponent<SeedSpawner>() : nullptr) spawner = s;
    });
    // The flower's owner sends its colour. The buffered copy is replayed to later joiners after control
    // may have passed to another master, so the creator is accepted as well.
    view->RegisterRpc<int>("SetColorIndex", net::RpcSender::Anyone, [this](int index) {
        if (SentByCreatorOrOwner()) SetColorIndex(index);
    });
    view->RegisterRpc<>("StartPickSequence", net::RpcSender::Anyone, [this] { StartPickSequence(); });
}

void Flower::Start() {
    auto* view = View();
    // The empty check must come before petals.front(). Peers that don't control the flower draw
    // nothing and wait for the call.
    if (!view || view->viewId() == 0 || !view->IsMine() || petals.empty()) return;
    const int variants = static_cast<int>(petals.front().colors.size());
    if (variants <= 0) return;
    // Its own numbers (the world's seed and the flower's id), so flowers leave the world's sequence alone.
    ew::Random own(world().random.seed() * 31 + static_cast<uint64_t>(view->viewId()));
    view->Rpc("SetColorIndex", net::Target::ToAllBuffered, own.Range(0, variants));
}

void Flower::SetColorIndex(int index) {
    colorIndex = index;
    // Exactly the matching entry is switched on, so a petal with 3 colours shows none of them for
    // index 3.
    for (Petal& p : petals)
        for (size_t i = 0; i < p.colors.size(); ++i)
            if (p.colors[i]) p.colors[i]->SetActive(static_cast<int>(i) == index);
}

void Flower::Interact(PlayerCanvas* canvas) {
    if (isPicked) return;
    // Set before the call goes out, so a second press on this peer is ignored even while the first
    // is under way.
    isPicked = true;
    _Pcanvas = canvas;
    auto* view = View();
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom())
        view->Rpc("StartPickSequence", net::Target::ToAll);
    else
        StartPickSequence();
}

void Flower::StartPickSequence() {
    if (pickStarted_) return;
    pickStarted_ = true;
    StartRoutine(PickSequence());
}

ew::Routine Flower::PickSequence() {
    ew::Vector3 headFrom = flowerCenter ? flowerCenter->localPosition : ew::Vector3::zero();
    ew::Vector3 headTo = headFrom + ew::Vector3::up() * HEAD_RISE;
    std::vector<ew::Quaternion> from;
    // A missing petal still adds an entry, which keeps from[i] in step with petals[i].
    for (const Petal& p : petals)
        from.push_back(p.petal ? p.petal->localRotation : ew::Quaternion::identity());
    float elapsed = 0;
    while (elapsed < PICK_SECONDS) {
        // Time advances before the pose is set, so the last pass reaches the end pose: with 0.25 s
        // frames t is 0.83, then 1 after clamping.
        elapsed += static_cast<float>(time().deltaTime);
        const float t = ew::Mathf::Clamp01(elapsed / PICK_SECONDS);
        if (flowerCenter) flowerCenter->localPosition = ew::Vector3::Lerp(headFrom, headTo, t);
        for (size_t i = 0; i < petals.size(); ++i)
            if (petals[i].petal)
                petals[i].petal->localRotation =
                    ew::Quaternion::Slerp(from[i], ew::Quaternion::Euler(petals[i].angle), t);
        co_await ew::NextFrame();
    }
    co_await ew::WaitSeconds(PICK_PAUSE);
    if (PlayerCanvas* hud = _Pcanvas.get()) hud->Flowers(1);
    auto* view = View();
    auto& network = net::Network::Of(world());
    // Read after the waits, so a change of control during the animation counts. A flower without a
    // network id is always controlled locally.
    const bool controls = view && view->viewId() != 0 ? view->IsMine() : true;
    if (!controls) co_return;
    if (SeedSpawner* s = spawner.get()) s->OnFlowerPicked(gameObject());
    if (view && view->viewId() != 0 && network.InRoom())
        network.Destroy(gameObject());
    else
        world().Destroy(gameObject());
}
