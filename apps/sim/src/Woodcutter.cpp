#include "Woodcutter.h"

#include <algorithm>
#include <cmath>

#include <engine/Camera.h>
#include <engine/Input.h>
#include <engine/SceneObject.h>
#include <engine/Time.h>
#include <engine/Transform.h>
#include <engine/UI.h>
#include <engine/World.h>
#include <engine/physics/Collider.h>
#include <net/scene/NetworkedObject.h>

#include "AI/DuckAI.h"
#include "AI/DuckSpawner.h"
#include "Enviroment/Chest.h"
#include "Enviroment/DayNightCycle.h"
#include "Enviroment/Fireplace.h"
#include "Enviroment/LootableObject.h"
#include "Enviroment/Tree.h"
#include "Managers/ChestManager.h"
#include "Managers/InputManager.h"
#include "Player/CameraController.h"
#include "Player/Inventory.h"
#include "Player/InventorySlotUI.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerInteractor.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace sim {

namespace {

constexpr const char* kFirewood = "Firewood";
constexpr const char* kAxe = "Axe";
constexpr const char* kHealButton = "HealthKitAD";

// Stick deflection of a walk (movement runs at full speed for any deflection; sprinting is the
// joystick's running flag or Shift, given separately).
constexpr float kWalkDeflection = 0.8f;
// Most a swipe turns the view in one frame, degrees.
constexpr float kMaxTurnPerFrame = 25;
// Share of the remaining turn fed per frame: the camera may apply a swipe one frame late, and a share
// below one settles without swinging past the target either way.
constexpr float kTurnGain = 0.6f;
// The finger that drags slot widgets (kept clear of the look pad's and buttons' fingers of a phone).
constexpr int kDragFinger = 7;
// Metres between the eyes and the chopping collider's surface when chopping: the swing reaches 2 m in
// first person and sweeps a sphere of 0.35 m, which must not touch the collider where it starts.
constexpr float kChopGap = 1.0f, kChopGapMin = 0.6f, kChopGapMax = 1.5f;
// Metres from the campfire's centre where it stands to feed it.
constexpr float kFeedDistance = 2.2f;
// Seconds of walking after which a target counts as unreachable.
constexpr double kWalkGiveUp = 60;
// Seconds of chopping after which a tree that does not fall is given up.
constexpr double kChopGiveUp = 20;
// Pickup taps per log before it is given up; frames to wait for the master's answer after a tap.
constexpr int kPickTaps = 4;
constexpr double kPickWait = 0.8;
// A log lying this close to the campfire's centre is already in it.
constexpr float kInFire = 1.2f;

// Hunger, as a share of its maximum, at which it eats ready food; walks raw meat to the fire to roast
// it; goes looking for food when it carries none; eats raw meat when no burning fire can roast it.
// Hunger falls 0.2 a second walking, and at 0 health goes (5 a second), so the margins are wide.
constexpr float kEatBelow = 0.45f, kRoastBelow = 0.6f, kForageBelow = 0.75f, kStarving = 0.08f;
// Seconds it waits at the fire for roasted meat to come back.
constexpr double kRoastWait = 6;
// Metres it goes for food lying about.
constexpr float kFoodRange = 200;

// Food that is eaten as it is, and raw meat (hurts when eaten raw, roasted in the fire). Other food ids
// feed nothing.
const char* const kReadyFood[] = {"MeatFried", "SteakFried", "Berry", "Carrot"};
const char* const kRawMeat[] = {"MeatRaw", "SteakRaw"};
const char* const kFried[] = {"MeatFried", "SteakFried"};
const char* const kCures[] = {"HeathKit", "Bandage"};

template <size_t N>
bool OneOf(const std::string& id, const char* const (&ids)[N]) {
    return std::any_of(std::begin(ids), std::end(ids), [&](const char* x) { return id == x; });
}

const char* PhaseText(int p) {
    static const char* names[] = {"waiting for the player",
                                  "getting ready",
                                  "looking for a tree",
                                  "walking to a tree",
                                  "chopping",
                                  "sheltering from the rain",
                                  "waiting for the logs",
                                  "looking for logs",
                                  "walking to a log",
                                  "picking up a log",
                                  "walking to the fire",
                                  "feeding the fire",
                                  "downed",
                                  "no work left",
                                  "eating",
                                  "waiting for the meat to roast",
                                  "walking to a duck",
                                  "hunting a duck",
                                  "walking to a chest",
                                  "opening a chest"};
    return names[p];
}

float Horizontal(ew::Vector3 a, ew::Vector3 b) {
    ew::Vector3 d = b - a;
    d.y = 0;
    return d.magnitude();
}

}  // namespace

// The local player's parts, looked up every frame (objects come and go with scenes and respawns).
struct Woodcutter::Body {
    ew::SceneObject* player = nullptr;
    PlayerMovement* movement = nullptr;
    CameraController* rig = nullptr;
    ew::Camera* camera = nullptr;
    Inventory* inventory = nullptr;
    PlayerStatus* status = nullptr;
    PlayerInteractor* interactor = nullptr;
    InputManager* input = nullptr;
    ew::Vector3 position;
};

WoodcutterTally& WoodcutterTally::operator+=(const WoodcutterTally& o) {
    treesFelled += o.treesFelled;
    logsPickedUp += o.logsPickedUp;
    logsDragged += o.logsDragged;
    revives += o.revives;
    treesSkipped += o.treesSkipped;
    logsSkipped += o.logsSkipped;
    foodPickedUp += o.foodPickedUp;
    meatRoasted += o.meatRoasted;
    mealsEaten += o.mealsEaten;
    rawMeals += o.rawMeals;
    cures += o.cures;
    ducksKilled += o.ducksKilled;
    chestsOpened += o.chestsOpened;
    lootPickedUp += o.lootPickedUp;
    return *this;
}

Woodcutter::Woodcutter(ew::World& world, WoodcutterOptions options) : world_(world), options_(options) {}

std::string Woodcutter::phaseName() const {
    return PhaseText(static_cast<int>(phase_));
}

void Woodcutter::SetPhase(Phase p) {
    if (p == phase_) return;
    phase_ = p;
    phaseStart_ = now_;
    ResetWalk();
}

void Woodcutter::Fail(std::string why) {
    if (missing_.empty()) missing_ = std::move(why);
    Release();
}

std::string Woodcutter::Summary() const {
    return std::to_string(tally_.treesFelled) + " trees felled, " + std::to_string(tally_.logsPickedUp) +
           " logs picked up, " + std::to_string(tally_.logsDragged) + " logs dragged onto the fire, " +
           std::to_string(tally_.mealsEaten) + " meals eaten";
}

ew::Json Woodcutter::Report() const {
    ew::Json j = ew::Json::object();
    j["phase"] = phaseName();
    j["treesFelled"] = tally_.treesFelled;
    j["logsPickedUp"] = tally_.logsPickedUp;
    j["logsDragged"] = tally_.logsDragged;
    j["revives"] = tally_.revives;
    j["treesSkipped"] = tally_.treesSkipped;
    j["logsSkipped"] = tally_.logsSkipped;
    j["foodPickedUp"] = tally_.foodPickedUp;
    j["meatRoasted"] = tally_.meatRoasted;
    j["mealsEaten"] = tally_.mealsEaten;
    j["rawMeals"] = tally_.rawMeals;
    j["cures"] = tally_.cures;
    j["ducksKilled"] = tally_.ducksKilled;
    j["chestsOpened"] = tally_.chestsOpened;
    j["lootPickedUp"] = tally_.lootPickedUp;
    if (!missing_.empty()) j["missing"] = missing_;
    return j;
}

// ---- eyes --------------------------------------------------------------------------------------

// Trees and logs are networked objects: they are remembered by view id, which is not reused in a room
// while the object may still be around.
void Woodcutter::Skip(const ew::Component* c) {
    auto* view = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
    if (view && view->viewId() != 0) skipped_.insert(view->viewId());
}

bool Woodcutter::Skipped(const ew::Component* c) const {
    auto* view = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
    return view && view->viewId() != 0 && skipped_.count(view->viewId()) > 0;
}

bool Woodcutter::Look(Body& b) {
    for (ew::SceneObject* o : world_.FindObjectsWithTag("Player")) {
        auto* view = o->GetComponent<net::NetworkedObject>();
        if (view && view->IsMine() && !o->destroying()) {
            b.player = o;
            break;
        }
    }
    if (!b.player) return false;
    b.movement = b.player->GetComponent<PlayerMovement>();
    b.rig = b.player->GetComponentInChildren<CameraController>(true);
    b.inventory = b.player->GetComponent<Inventory>();
    b.status = b.player->GetComponent<PlayerStatus>();
    b.interactor = b.player->GetComponent<PlayerInteractor>();
    b.input = b.movement ? b.movement->_InputManager.get() : nullptr;
    b.camera =
        b.movement && b.movement->_MainCamera ? b.movement->_MainCamera.get() : ew::Camera::main(world_);
    b.position = b.player->transform().position();
    return b.movement && b.rig && b.camera && b.input;
}

bool Woodcutter::Raining() const {
    DayNightCycle* clock = DayNightCycle::Instance();
    return clock && clock->IsRaining();
}

Tree* Woodcutter::NearestStandingTree(Body& b) {
    // Other players' positions: a tree someone else stands at is theirs.
    std::vector<ew::Vector3> others;
    for (ew::SceneObject* o : world_.FindObjectsWithTag("Player"))
        if (o != b.player) others.push_back(o->transform().position());
    Tree* best = nullptr;
    float bestDist = 0;
    for (Tree* t : world_.FindObjectsOfType<Tree>()) {
        if (t->_IsCut || !t->_IsLog || !t->_CapsuleCollider || !t->_CapsuleCollider->enabled()) continue;
        if (Skipped(t)) continue;
        ew::Vector3 base = t->_CapsuleCollider->bounds().center;
        bool taken = std::any_of(others.begin(), others.end(),
                                 [&](ew::Vector3 p) { return Horizontal(p, base) < 3.0f; });
        if (taken) continue;
        float d = Horizontal(b.position, base);
        if (!best || d < bestDist) {
            best = t;
            bestDist = d;
        }
    }
    return best;
}

LootableObject* Woodcutter::NearestDryLog(Body& b, float within) {
    Fireplace* fire = Fireplace::Instance();
    LootableObject* best = nullptr;
    float bestDist = within;
    for (LootableObject* l : world_.FindObjectsOfType<LootableObject>()) {
        if (l->itemData.itemName != kFirewood || l->itemData.IsWet || l->gameObject()->destroying()) continue;
        if (Skipped(l)) continue;
        // Loose logs only: not held, not stacked, not already in the fire.
        if (l->transform().parent()) continue;
        ew::Vector3 p = l->transform().position();
        if (fire && Horizontal(p, fire->transform().position()) < kInFire) continue;
        float d = Horizontal(b.position, p);
        if (d < bestDist) {
            best = l;
            bestDist = d;
        }
    }
    return best;
}

int Woodcutter::DryFirewood(Body& b) const {
    if (!b.inventory) return 0;
    int n = 0;
    for (auto& s : b.inventory->slots)
        if (s && s->item && s->item->itemName == kFirewood && !s->item->IsWet) n += s->amount;
    return n;
}

InventorySlotUI* Woodcutter::WidgetOf(Body& b, const std::string& id) const {
    if (!b.inventory) return nullptr;
    for (auto& ref : b.inventory->slotsUI) {
        InventorySlotUI* w = ref.get();
        if (!w || w->gameObject()->destroying() || !w->gameObject()->activeInHierarchy()) continue;
        const InventorySlotPtr& slot = w->Slot();
        if (w->_Name == id && slot && slot->item && slot->amount > 0 &&
            (id != kFirewood || !slot->item->IsWet))
            return w;
    }
    return nullptr;
}

InventorySlotUI* Woodcutter::FirewoodWidget(Body& b) const {
    return WidgetOf(b, kFirewood);
}

int Woodcutter::Units(Body& b, const std::string& id, bool dryOnly) const {
    if (!b.inventory) return 0;
    int n = 0;
    for (auto& s : b.inventory->slots)
        if (s && s->item && s->item->itemName == id && (!dryOnly || !s->item->IsWet)) n += s->amount;
    return n;
}

InventorySlotUI* Woodcutter::ReadyFoodWidget(Body& b) const {
    for (const char* id : kReadyFood)
        if (InventorySlotUI* w = WidgetOf(b, id)) return w;
    return nullptr;
}

InventorySlotUI* Woodcutter::RawMeatWidget(Body& b) const {
    for (const char* id : kRawMeat)
        if (InventorySlotUI* w = WidgetOf(b, id)) return w;
    return nullptr;
}

InventorySlotUI* Woodcutter::CureWidget(Body& b) const {
    for (const char* id : kCures)
        if (InventorySlotUI* w = WidgetOf(b, id)) return w;
    return nullptr;
}

int Woodcutter::RawMeat(Body& b) const {
    int n = 0;
    for (const char* id : kRawMeat) n += Units(b, id);
    return n;
}

int Woodcutter::FriedMeat(Body& b) const {
    int n = 0;
    for (const char* id : kFried) n += Units(b, id);
    return n;
}

bool Woodcutter::FireBurning() const {
    Fireplace* fire = Fireplace::Instance();
    return fire && fire->IsBurning();
}

LootableObject* Woodcutter::NearestFood(Body& b, float within) {
    LootableObject* best = nullptr;
    float bestDist = within;
    for (LootableObject* l : world_.FindObjectsOfType<LootableObject>()) {
        const std::string& id = l->itemData.itemName;
        if (!OneOf(id, kReadyFood) && !OneOf(id, kRawMeat)) continue;
        if (l->gameObject()->destroying() || l->transform().parent() || Skipped(l)) continue;
        float d = Horizontal(b.position, l->transform().position());
        if (d < bestDist) {
            best = l;
            bestDist = d;
        }
    }
    return best;
}

// ---- hands -------------------------------------------------------------------------------------

// Both of the game's input modes are fed (touch controls and keyboard/mouse): the player's input
// manager reads the one its HUD was built for.
void Woodcutter::StickTowards(Body& b, ew::Vector3 point, bool sprint) {
    ew::Vector3 to = point - b.position;
    to.y = 0;
    if (to.magnitude() < 1e-3f) {
        StickRelease();
        return;
    }
    // The stick is read in the view's frame.
    const ew::Transform& ref = b.camera->transform();
    ew::Vector3 fwd = ref.forward(), right = ref.right();
    fwd.y = 0;
    right.y = 0;
    if (fwd.magnitude() < 1e-4f) fwd = ew::Vector3(0, 0, 1);
    if (right.magnitude() < 1e-4f) right = ew::Vector3(1, 0, 0);
    fwd = fwd.normalized();
    right = right.normalized();
    ew::Vector3 dir = to.normalized();
    ew::Vector2 stick =
        ew::Vector2(ew::Vector3::Dot(dir, right), ew::Vector3::Dot(dir, fwd)).normalized() * kWalkDeflection;
    auto& input = world_.Service<ew::Input>();
    input.SetJoystick(stick, sprint);
    input.SetAxis("Horizontal", stick.x);
    input.SetAxis("Vertical", stick.y);
    input.SetKey(ew::Key::LeftShift, sprint);
    stickHeld_ = true;
}

void Woodcutter::StickRelease() {
    if (!stickHeld_) return;
    auto& input = world_.Service<ew::Input>();
    input.SetJoystick(ew::Vector2(0, 0), false);
    input.SetAxis("Horizontal", 0);
    input.SetAxis("Vertical", 0);
    input.ReleaseKey(ew::Key::LeftShift);
    stickHeld_ = false;
}

bool Woodcutter::AimAt(Body& b, ew::Vector3 point, float tolerance) {
    ew::Vector3 eye = b.camera->transform().position();
    ew::Vector3 to = point - eye;
    float flat = std::sqrt(to.x * to.x + to.z * to.z);
    if (to.magnitude() < 1e-3f) return true;
    float wantYaw = std::atan2(to.x, to.z) * ew::Mathf::Rad2Deg;
    float wantPitch = -std::atan2(to.y, flat) * ew::Mathf::Rad2Deg;  // pitch +90 looks straight down
    wantPitch = ew::Mathf::Clamp(wantPitch, b.rig->verticalClamp.x, b.rig->verticalClamp.y);
    float dYaw = ew::Mathf::DeltaAngle(b.rig->yaw, wantYaw);
    float dPitch = wantPitch - b.rig->pitch;
    dYaw = ew::Mathf::Clamp(dYaw * kTurnGain, -kMaxTurnPerFrame, kMaxTurnPerFrame);
    dPitch = ew::Mathf::Clamp(dPitch * kTurnGain, -kMaxTurnPerFrame, kMaxTurnPerFrame);
    if (std::fabs(dYaw) > 0.01f || std::fabs(dPitch) > 0.01f) {
        // The camera turns by the look input × its sensitivity: mouse motion counts a tenth of a degree
        // per pixel and sensitivity unit, the touch pad a hundredth of a pixel per sensitivity unit,
        // squared. Pitch goes down as the look moves up.
        float sens = b.input->_CameraSensity > 0 ? b.input->_CameraSensity : 1;
        float mouse = 0.1f * sens, pad = 0.01f * sens * sens;
        auto& input = world_.Service<ew::Input>();
        input.AddMouseDelta(ew::Vector2(dYaw / mouse, -dPitch / mouse));
        input.AddLookDelta(ew::Vector2(dYaw / pad, -dPitch / pad));
    }
    // What the camera looks at now.
    float off = ew::Vector3::Angle(b.camera->transform().forward(), to);
    float clampedOff =
        std::fabs(ew::Mathf::DeltaAngle(b.rig->yaw, wantYaw)) + std::fabs(wantPitch - b.rig->pitch);
    return off <= tolerance || clampedOff <= tolerance * 0.5f;
}

// A desktop player's cursor sits in the middle of the screen under mouse look; a press that starts
// over the HUD (where a drag onto the fire or the chest panel left it) is no attack.
void Woodcutter::CursorToCentre(Body& b) {
    ew::Vector2 centre(b.camera->pixelWidth() * 0.5f, b.camera->pixelHeight() * 0.5f);
    world_.Service<ew::Input>().SetMousePosition(centre);
    ew::EventSystem::Of(world_).PointerMove(centre);
}

void Woodcutter::HoldAttack(Body& b, bool hold) {
    auto& input = world_.Service<ew::Input>();
    if (hold) {
        if (!attackHeld_) CursorToCentre(b);
        input.SetMouseButton(ew::MouseButton::Left, true);
        // The on-screen button counts only in the frame it is pressed: a held finger swings again only
        // when it presses again, so the touch build is tapped every frame.
        input.TapButton("Attack");
        attackHeld_ = true;
    } else if (attackHeld_) {
        input.SetMouseButton(ew::MouseButton::Left, false);
        attackHeld_ = false;
    }
}

void Woodcutter::TapAttack(Body& b) {
    auto& input = world_.Service<ew::Input>();
    CursorToCentre(b);
    input.TapButton("Attack");
    input.SetMouseButton(ew::MouseButton::Left, true);
    tapRelease_ = true;  // released before the next frame
}

void Woodcutter::TapButton(const char* name) {
    world_.Service<ew::Input>().TapButton(name);
}

bool Woodcutter::ClickObject(ew::SceneObject* object) {
    auto& es = ew::EventSystem::Of(world_);
    bool clicked = es.ClickObject(object);
    // The click leaves the mouse pointer over the HUD, and a press that starts over the HUD is no
    // attack: the cursor goes back to the middle of the view, as mouse look keeps it.
    if (ew::Camera* cam = ew::Camera::main(world_)) {
        ew::Vector2 centre(cam->pixelWidth() * 0.5f, cam->pixelHeight() * 0.5f);
        es.PointerMove(centre);
        world_.Service<ew::Input>().SetMousePosition(centre);
    }
    return clicked;
}

void Woodcutter::Release() {
    StickRelease();
    ReleaseChestButton();
    auto& input = world_.Service<ew::Input>();
    if (attackHeld_ || tapRelease_) input.SetMouseButton(ew::MouseButton::Left, false);
    attackHeld_ = tapRelease_ = false;
    if (dragStage_ > 0) {
        ew::EventSystem::Of(world_).PointerCancel(kDragFinger);
        input.TouchCancel(kDragFinger);
        dragStage_ = 0;
    }
}

// ---- walking -----------------------------------------------------------------------------------

void Woodcutter::ResetWalk() {
    walking_ = false;
    detourUntil_ = -1;
    stuckCount_ = 0;
}

bool Woodcutter::WalkTo(Body& b, ew::Vector3 goal, float radius, bool sprint) {
    if (!walking_ || Horizontal(goal, walkGoal_) > 0.5f) {
        walking_ = true;
        walkGoal_ = goal;
        progressAt_ = now_;
        progressFrom_ = b.position;
        detourUntil_ = -1;
        stuckCount_ = 0;
    }
    if (Horizontal(b.position, goal) <= radius) {
        StickRelease();
        return true;
    }
    // Every second: when it moved less than half a metre, something is in the way; it walks sideways
    // for a moment (alternating sides) and hops, as a player would around a stump or a rock.
    if (now_ - progressAt_ >= 1.0) {
        if (Horizontal(b.position, progressFrom_) < 0.5f && now_ >= detourUntil_) {
            ++stuckCount_;
            detourSide_ = -detourSide_;
            detourUntil_ = now_ + 0.6 + 0.2 * stuckCount_;
            TapButton("Jump");
            world_.Service<ew::Input>().TapKey(ew::Key::Space);
        }
        progressAt_ = now_;
        progressFrom_ = b.position;
    }
    ew::Vector3 target = goal;
    if (now_ < detourUntil_) {
        ew::Vector3 to = goal - b.position;
        to.y = 0;
        ew::Vector3 side =
            ew::Vector3::Cross(ew::Vector3::up(), to.normalized()) * static_cast<float>(detourSide_);
        target = b.position + side * 2.0f + to.normalized() * 0.3f;
    }
    // Look where it walks (a little down, as a player watching the ground).
    ew::Vector3 eye = b.camera->transform().position();
    ew::Vector3 ahead = target - eye;
    ahead.y = 0;
    if (ahead.magnitude() > 0.1f) AimAt(b, eye + ahead.normalized() * 4.0f + ew::Vector3(0, -0.8f, 0), 90);
    StickTowards(b, target, sprint);
    return false;
}

// ---- the loop ----------------------------------------------------------------------------------

void Woodcutter::Frame(double now) {
    now_ = now;
    auto& input = world_.Service<ew::Input>();
    if (tapRelease_) {
        input.SetMouseButton(ew::MouseButton::Left, false);
        tapRelease_ = false;
    }
    if (!missing_.empty()) return;
    ew::World::Scope scope(world_);
    Body b;
    if (!Look(b)) {
        if (phase_ != Phase::WaitPlayer) Release();
        SetPhase(Phase::WaitPlayer);
        return;
    }
    // A new player object (a new game, a rejoin): first person and the axe again.
    if (b.player != player_.get()) {
        if (player_) Release();
        player_ = b.player;
        switchTaps_ = 0;
        lastSwitchTap_ = -10;
        tree_ = nullptr;
        log_ = nullptr;
        tapAt_ = -1;
        SetPhase(Phase::Prepare);
    }
    if (b.status && b.status->_Downed) {
        if (phase_ != Phase::Downed) {
            Release();
            SetPhase(Phase::Downed);
        }
        Downed(b);
        return;
    }
    // Hunger comes before the work, between its steps (not in the middle of a pickup tap or a drag).
    switch (phase_) {
        case Phase::FindTree:
        case Phase::NoWork:
        case Phase::WalkToTree:
        case Phase::Chop:
        case Phase::Shelter:
        case Phase::FindLog:
        case Phase::WalkToLog:
        case Phase::WalkToFire:
            if (phase_ == Phase::WalkToLog) CountPickedWhileAway(b);
            if (SeeToFood(b) || SeeToChest(b)) {
                HoldAttack(b, false);
                StickRelease();
                return;
            }
            break;
        default:
            break;
    }
    switch (phase_) {
        case Phase::WaitPlayer:
        case Phase::Prepare:
            Prepare(b);
            break;
        case Phase::FindTree:
        case Phase::NoWork:
            FindTree(b);
            break;
        case Phase::WalkToTree:
            WalkToTree(b);
            break;
        case Phase::Chop:
        case Phase::Shelter:
            Chop(b);
            break;
        case Phase::WaitLogs:
            WaitLogs(b);
            break;
        case Phase::FindLog:
            FindLog(b);
            break;
        case Phase::WalkToLog:
            WalkToLog(b);
            break;
        case Phase::PickLog:
            PickLog(b);
            break;
        case Phase::WalkToFire:
            WalkToFire(b);
            break;
        case Phase::Feed:
            Feed(b);
            break;
        case Phase::Downed:
            Downed(b);
            break;
        case Phase::Eat:
            EatPhase(b);
            break;
        case Phase::WaitRoast:
            WaitRoast(b);
            break;
        case Phase::WalkToDuck:
            WalkToDuck(b);
            break;
        case Phase::HitDuck:
            HitDuck(b);
            break;
        case Phase::WalkToChest:
            WalkToChest(b);
            break;
        case Phase::OpenChest:
            OpenChest(b);
            break;
    }
}

void Woodcutter::Prepare(Body& b) {
    StickRelease();
    if (world_.FindObjectsOfType<Tree>().empty()) return Fail("the world has no trees");
    if (!Fireplace::Instance()) return Fail("the world has no campfire");
    if (!b.inventory) return Fail("the player has no inventory");
    if (!b.interactor) return Fail("the player has no interactor (nothing acts on the attack input)");
    // First person: a tap on the camera switch, again after a second if it did not take.
    if (!b.rig->isFirstPerson) {
        if (now_ - lastSwitchTap_ >= 1.0) {
            if (switchTaps_ >= 3) return Fail("the camera switch does not switch to first person");
            TapButton("CameraSwitch");
            lastSwitchTap_ = now_;
            ++switchTaps_;
        }
        return;
    }
    // The axe in hand: the inventory equips it at set-up; otherwise a tap on its slot.
    if (b.movement->_Handle != Handle::Axe) {
        if (now_ - phaseStart_ > 10) return Fail("no axe in hand (no \"Axe\" slot takes a tap)");
        if (now_ - lastEquipClick_ >= 1.0) {
            if (InventorySlotUI* axe = WidgetOf(b, kAxe)) ClickObject(axe->gameObject());
            lastEquipClick_ = now_;
        }
        return;
    }
    SetPhase(Phase::FindTree);
}

void Woodcutter::FindTree(Body& b) {
    HoldAttack(b, false);
    if (DryFirewood(b) >= options_.carry || (BackpackFull(b) && DryFirewood(b) > 0)) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    Tree* t = NearestStandingTree(b);
    // Dry logs lying about first when they are not much farther than the next tree (logs left at an
    // earlier tree, a tree someone else felled, a log that rolled away).
    float treeDist = t ? Horizontal(b.position, t->_CapsuleCollider->bounds().center) : 1e9f;
    if (LootableObject* l = NearestDryLog(b, std::min(treeDist + 8, 150.0f))) {
        GoPick(b, l);
        return;
    }
    if (!t) {
        if (DryFirewood(b) > 0) {
            SetPhase(Phase::WalkToFire);
            return;
        }
        StickRelease();
        SetPhase(Phase::NoWork);
        // Trees given up may be reachable from elsewhere: try them again now and then.
        if (now_ - phaseStart_ > 30) {
            skipped_.clear();
            phaseStart_ = now_;
        }
        return;
    }
    tree_ = t;
    treeBase_ = t->_CapsuleCollider->bounds().center;
    SetPhase(Phase::WalkToTree);
}

void Woodcutter::WalkToTree(Body& b) {
    Tree* t = tree_.get();
    if (!t || t->_IsCut) {
        SetPhase(Phase::FindLog);  // someone else felled it: its logs are near
        return;
    }
    ew::Bounds bounds = t->_CapsuleCollider->bounds();
    float trunk = std::min(bounds.extents.x, bounds.extents.z);
    float stand = trunk + kChopGap;
    if (now_ - phaseStart_ > kWalkGiveUp || stuckCount_ > 8) {
        Skip(t);
        ++tally_.treesSkipped;
        SetPhase(Phase::FindTree);
        return;
    }
    // Someone else got there first.
    for (ew::SceneObject* o : world_.FindObjectsWithTag("Player"))
        if (o != b.player && Horizontal(o->transform().position(), bounds.center) < 2.5f &&
            Horizontal(b.position, bounds.center) > 4) {
            Skip(t);
            SetPhase(Phase::FindTree);
            return;
        }
    ew::Vector3 from = b.position - bounds.center;
    from.y = 0;
    if (from.magnitude() < 1e-3f) from = ew::Vector3(0, 0, -1);
    ew::Vector3 spot = bounds.center + from.normalized() * stand;
    if (Horizontal(b.position, bounds.center) <= stand + 0.3f || WalkTo(b, spot, 0.3f, options_.sprint)) {
        StickRelease();
        SetPhase(Phase::Chop);
    }
}

void Woodcutter::Chop(Body& b) {
    Tree* t = tree_.get();
    if (!t) {
        HoldAttack(b, false);
        SetPhase(Phase::FindLog);
        return;
    }
    if (t->_IsCut) {
        HoldAttack(b, false);
        if (phase_ == Phase::Chop) ++tally_.treesFelled;
        SetPhase(Phase::WaitLogs);
        return;
    }
    ew::Bounds bounds = t->_CapsuleCollider->bounds();
    float trunk = std::min(bounds.extents.x, bounds.extents.z);
    ew::Vector3 eye = b.camera->transform().position();
    float eyeGap = Horizontal(eye, bounds.center) - trunk;
    // Pushed away (another player, a log): back to the trunk.
    if (eyeGap > kChopGapMax + 0.8f) {
        HoldAttack(b, false);
        SetPhase(Phase::WalkToTree);
        return;
    }
    // The swing's sphere must not touch the trunk where it starts (a sweep does not report what it
    // starts in): a step back when too close.
    if (eyeGap < kChopGapMin) {
        ew::Vector3 away = b.position - bounds.center;
        away.y = 0;
        if (away.magnitude() < 1e-3f) away = ew::Vector3(0, 0, -1);
        StickTowards(b, b.position + away.normalized() * 2.0f, false);
    } else {
        StickRelease();
    }
    // The trunk at eye height (within the collider).
    float y = ew::Mathf::Clamp(eye.y - 0.2f, bounds.min().y + 0.2f, bounds.max().y - 0.2f);
    bool onTarget = AimAt(b, ew::Vector3(bounds.center.x, y, bounds.center.z), 6);
    if (Raining()) {
        // Logs released in the rain are wet and would take fuel from the fire.
        HoldAttack(b, false);
        if (DryFirewood(b) > 0) {
            SetPhase(Phase::WalkToFire);
            return;
        }
        if (phase_ != Phase::Shelter) {
            phase_ = Phase::Shelter;
            phaseStart_ = now_;
        }
        return;
    }
    if (phase_ == Phase::Shelter) {
        phase_ = Phase::Chop;
        phaseStart_ = now_;
    }
    if (now_ - phaseStart_ > kChopGiveUp) {
        HoldAttack(b, false);
        Skip(t);
        ++tally_.treesSkipped;
        SetPhase(Phase::FindTree);
        return;
    }
    HoldAttack(b, onTarget && b.movement->_Handle == Handle::Axe);
    if (b.movement->_Handle != Handle::Axe) SetPhase(Phase::Prepare);
}

void Woodcutter::WaitLogs(Body& b) {
    StickRelease();
    Tree* t = tree_.get();
    // The fall takes 1.2 s; the master then spawns the drop and the logs drop to the ground.
    if (t && t->IsFalling()) return;
    if (now_ - phaseStart_ < 2.0) return;
    if (NearestDryLog(b, 10) || now_ - phaseStart_ > 5.0) SetPhase(Phase::FindLog);
}

bool Woodcutter::BackpackFull(Body& b) const {
    return b.movement && b.movement->_PlayerCanvas && b.movement->_PlayerCanvas->_IsFullBackpack;
}

void Woodcutter::FindLog(Body& b) {
    StickRelease();
    // The HUD says the backpack is full: nothing more can be picked up before the fire takes some.
    if (BackpackFull(b) && DryFirewood(b) > 0) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    if (DryFirewood(b) >= options_.carry) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    if (LootableObject* l = NearestDryLog(b, 10)) {
        GoPick(b, l);
        return;
    }
    AfterLogs(b);
}

void Woodcutter::AfterLogs(Body& b) {
    if (DryFirewood(b) >= options_.carry) {
        SetPhase(Phase::WalkToFire);
        return;
    }
    SetPhase(Phase::FindTree);
}

void Woodcutter::CountPickedWhileAway(Body& b) {
    // The swing that killed a duck, held a moment longer, may already have picked up the meat it
    // dropped (the attack input also loots what the view is aimed at).
    if (lootId_.empty() || lootId_ == kFirewood) return;
    int now = Units(b, lootId_);
    if (now > unitsAtGo_)
        (OneOf(lootId_, kReadyFood) || OneOf(lootId_, kRawMeat) ? tally_.foodPickedUp
                                                                : tally_.lootPickedUp) += now - unitsAtGo_;
    unitsAtGo_ = now;
}

void Woodcutter::WalkToLog(Body& b) {
    LootableObject* l = log_.get();
    if (!l || l->gameObject()->destroying() || l->transform().parent()) {
        CountPickedWhileAway(b);
        SetPhase(Phase::FindLog);
        return;
    }
    if (now_ - phaseStart_ > kWalkGiveUp / 2 || stuckCount_ > 6) {
        Skip(l);
        ++tally_.logsSkipped;
        SetPhase(Phase::FindLog);
        return;
    }
    // Close enough to look down at it within the pitch limit and within reach.
    ew::Vector3 p = l->transform().position();
    float eyeHeight = std::max(0.5f, b.camera->transform().position().y - p.y);
    float stand = std::max(1.0f, eyeHeight / std::tan(50 * ew::Mathf::Deg2Rad));
    float d = Horizontal(b.position, p);
    if (d <= stand + 0.4f && d >= 0.5f) {
        StickRelease();
        SetPhase(Phase::PickLog);
        return;
    }
    ew::Vector3 from = b.position - p;
    from.y = 0;
    if (from.magnitude() < 1e-3f) from = ew::Vector3(0, 0, -1);
    WalkTo(b, p + from.normalized() * stand, 0.3f, options_.sprint);
}

void Woodcutter::PickLog(Body& b) {
    StickRelease();
    LootableObject* l = log_.get();
    bool gone = !l || l->gameObject()->destroying();
    const bool wood = lootId_ == kFirewood;
    if (tapAt_ >= 0) {
        // After a tap: the master grants the pickup, the log goes away and the inventory holds one more.
        int now = Units(b, lootId_, wood);
        if (now > unitsBeforeTap_) {
            const bool food = OneOf(lootId_, kReadyFood) || OneOf(lootId_, kRawMeat);
            (wood   ? tally_.logsPickedUp
             : food ? tally_.foodPickedUp
                    : tally_.lootPickedUp) += now - unitsBeforeTap_;
            tapAt_ = -1;
            SetPhase(Phase::FindLog);
            return;
        }
        if (gone) {  // someone else took it, or it went into the fire
            CountPickedWhileAway(b);
            tapAt_ = -1;
            SetPhase(Phase::FindLog);
            return;
        }
        if (now_ - tapAt_ < kPickWait) return;
        tapAt_ = -1;
    }
    if (gone) {
        CountPickedWhileAway(b);
        SetPhase(Phase::FindLog);
        return;
    }
    if (pickTaps_ >= kPickTaps) {
        Skip(l);
        ++tally_.logsSkipped;
        SetPhase(Phase::FindLog);
        return;
    }
    ew::Vector3 p = l->transform().position();
    if (auto* c = l->GetComponentInChildren<ew::Collider>()) p = c->bounds().center;
    if (Horizontal(b.position, p) > 3.0f) {
        SetPhase(Phase::WalkToLog);
        return;
    }
    if (!AimAt(b, p, 4)) {
        if (now_ - phaseStart_ > 5) {
            Skip(l);  // cannot look at it from here (too close below the eyes)
            ++tally_.logsSkipped;
            SetPhase(Phase::FindLog);
        }
        return;
    }
    unitsBeforeTap_ = Units(b, lootId_, wood);
    TapAttack(b);
    tapAt_ = now_;
    ++pickTaps_;
}

void Woodcutter::WalkToFire(Body& b) {
    HoldAttack(b, false);
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return Fail("the campfire went away");
    if (DryFirewood(b) == 0 && (RawMeat(b) == 0 || !fire->IsBurning())) {
        SetPhase(Phase::FindTree);
        return;
    }
    ew::Vector3 c = fire->transform().position();
    ew::Vector3 from = b.position - c;
    from.y = 0;
    if (from.magnitude() < 1e-3f) from = ew::Vector3(0, 0, -1);
    float d = Horizontal(b.position, c);
    if (d <= kFeedDistance + 0.4f && d >= 1.4f) {
        StickRelease();
        dragStage_ = 0;
        meatInFire_ = 0;
        friedBefore_ = FriedMeat(b);
        SetPhase(Phase::Feed);
        return;
    }
    if (now_ - phaseStart_ > kWalkGiveUp * 2) phaseStart_ = now_;  // keeps trying: there is nowhere else
    WalkTo(b, c + from.normalized() * kFeedDistance, 0.3f, options_.sprint);
}

void Woodcutter::Feed(Body& b) {
    StickRelease();
    HoldAttack(b, false);
    Fireplace* fire = Fireplace::Instance();
    if (!fire) return Fail("the campfire went away");
    auto& es = ew::EventSystem::Of(world_);
    auto& input = world_.Service<ew::Input>();
    ew::Vector3 c = fire->transform().position();
    if (dragStage_ == 0) {
        if (dragWaitUntil_ >= 0 && now_ < dragWaitUntil_) return;  // the slot row is rebuilt after a drop
        dragWaitUntil_ = -1;
        // Logs first, then raw meat into the burning fire (it roasts there and comes back fried).
        bool meat = DryFirewood(b) == 0 && RawMeat(b) > 0 && fire->IsBurning();
        if (DryFirewood(b) == 0 && !meat) {
            SetPhase(meatInFire_ > 0 ? Phase::WaitRoast : Phase::FindTree);
            return;
        }
        if (Horizontal(b.position, c) > kFeedDistance + 1.0f) {
            SetPhase(Phase::WalkToFire);
            return;
        }
        // The view on the fire, the widget in the slot row.
        if (!AimAt(b, c + ew::Vector3(0, 0.1f, 0), 3)) {
            if (now_ - phaseStart_ > 10) Fail("cannot look at the campfire from beside it");
            return;
        }
        InventorySlotUI* w = meat ? RawMeatWidget(b) : FirewoodWidget(b);
        auto* rect = w ? w->GetComponent<ew::RectTransform>() : nullptr;
        if (!rect) {
            if (now_ - phaseStart_ > 5)
                Fail(meat ? "no raw meat widget in the slot row to drag"
                          : "no \"Firewood\" widget in the slot row to drag");
            return;
        }
        ew::Vector3 onScreen = b.camera->WorldToScreenPoint(c + ew::Vector3(0, 0.1f, 0));
        ew::Vector2 firePoint(onScreen.x, onScreen.y);
        auto* row = b.inventory->slotUIParent
                        ? b.inventory->slotUIParent->gameObject()->GetComponent<ew::RectTransform>()
                        : nullptr;
        if (onScreen.z <= 0 || (row && row->ContainsScreenPoint(firePoint))) {
            if (now_ - phaseStart_ > 10) Fail("the campfire is behind the slot row on the screen");
            return;
        }
        dragFrom_ = rect->GetWorldRect().center();
        dragTo_ = firePoint;
        dragId_ = w->_Name;
        firewoodBeforeDrag_ = Units(b, dragId_, dragId_ == kFirewood);
        input.TouchBegin(kDragFinger, dragFrom_);
        es.PointerDown(dragFrom_, kDragFinger);
        dragStage_ = 1;
        return;
    }
    if (dragStage_ == 1) {
        // Out of the row, past the drag threshold: the widget takes the drag.
        ew::Vector2 mid = dragFrom_ + (dragTo_ - dragFrom_) * 0.3f;
        input.TouchMove(kDragFinger, mid);
        es.PointerMove(mid, kDragFinger);
        dragStage_ = 2;
        return;
    }
    if (dragStage_ == 2) {
        input.TouchMove(kDragFinger, dragTo_);
        input.SetMousePosition(dragTo_);
        es.PointerMove(dragTo_, kDragFinger);
        dragStage_ = 3;
        return;
    }
    // Let go over the fire.
    input.SetMousePosition(dragTo_);
    es.PointerUp(dragTo_, kDragFinger);
    input.TouchEnd(kDragFinger, dragTo_);
    dragStage_ = 0;
    int left = Units(b, dragId_, dragId_ == kFirewood);
    if (left < firewoodBeforeDrag_) {
        (dragId_ == kFirewood ? tally_.logsDragged : meatInFire_) += firewoodBeforeDrag_ - left;
        failedDrags_ = 0;
    } else if (++failedDrags_ >= 3) {
        return Fail("dragging the \"" + dragId_ +
                    "\" widget onto the fire drops nothing (the widget does not take the "
                    "drag, or the drop stays in the slot row)");
    }
    dragWaitUntil_ = now_ + 0.15;
}

void Woodcutter::Downed(Body& b) {
    if (!b.status->_Downed) {
        ++tally_.revives;
        SetPhase(Phase::Prepare);
        return;
    }
    // What it carries first: food when hunger is what keeps taking its health, then a bandage or a kit
    // (a heal brings a downed player up).
    if (now_ - lastCureClick_ >= 1.0) {
        float max = b.status->_MaxHunger > 0 ? b.status->_MaxHunger : 100;
        InventorySlotUI* food = ReadyFoodWidget(b);
        if (!food && b.status->_Hunger <= 0) food = RawMeatWidget(b);
        InventorySlotUI* w = b.status->_Hunger / max <= kEatBelow && food ? food : CureWidget(b);
        if (w) {
            const std::string id = w->_Name;
            const bool cure = OneOf(id, kCures);
            int before = Units(b, id);
            ClickObject(w->gameObject());
            lastCureClick_ = now_;
            if (Units(b, id) < before) {
                if (cure) {
                    ++tally_.cures;
                } else {
                    ++tally_.mealsEaten;
                    if (OneOf(id, kRawMeat)) ++tally_.rawMeals;
                }
            }
            return;
        }
    }
    if (!options_.revive || now_ - lastHealClick_ < 3.0) return;
    ew::SceneObject* heal = world_.Find(kHealButton);
    if (heal && heal->activeInHierarchy()) {
        ClickObject(heal);
        lastHealClick_ = now_;
    }
}

void Woodcutter::GoPick(Body& b, LootableObject* loot) {
    log_ = loot;
    lootId_ = loot->itemData.itemName;
    unitsAtGo_ = Units(b, lootId_);
    pickTaps_ = 0;
    tapAt_ = -1;
    SetPhase(Phase::WalkToLog);
}

// ---- food --------------------------------------------------------------------------------------

bool Woodcutter::SeeToFood(Body& b) {
    if (!b.status || !b.inventory || now_ < eatPauseUntil_) return false;
    float max = b.status->_MaxHunger > 0 ? b.status->_MaxHunger : 100;
    float hunger = b.status->_Hunger / max;
    InventorySlotUI* ready = ReadyFoodWidget(b);
    if (hunger <= kEatBelow && ready) {
        StartEat(ready, false);
        return true;
    }
    const int raw = RawMeat(b);
    const bool burning = FireBurning();
    // Raw meat hurts: eaten only when starving with no fire to roast it, or at no hunger left at all
    // (health is going then, faster than the meat's hurt).
    if (raw > 0 && ((hunger <= kStarving && !burning) || b.status->_Hunger <= 0)) {
        if (InventorySlotUI* w = RawMeatWidget(b)) {
            StartEat(w, true);
            return true;
        }
    }
    if (raw > 0 && burning && hunger <= kRoastBelow && phase_ != Phase::WalkToFire) {
        SetPhase(Phase::WalkToFire);
        return true;
    }
    if (!ready && raw == 0 && hunger <= kForageBelow) {
        bool onFood = phase_ == Phase::WalkToLog && lootId_ != kFirewood && log_;
        if (!onFood) {
            if (LootableObject* food = NearestFood(b, kFoodRange)) {
                GoPick(b, food);
                return true;
            }
            // A duck to hunt, or a spawner whose ducks wake when a player comes near.
            if (DuckAI* d = NearestDuck(b, kFoodRange)) {
                duck_ = d;
                spawner_ = nullptr;
                huntStart_ = now_;
                SetPhase(Phase::WalkToDuck);
                return true;
            }
            if (DuckSpawner* sp = NearestDuckSpawner(b)) {
                duck_ = nullptr;
                spawner_ = sp;
                huntStart_ = now_;
                SetPhase(Phase::WalkToDuck);
                return true;
            }
            if (Chest* c = NearestClosedChest(b, kFoodRange)) {
                chest_ = c;
                SetPhase(Phase::WalkToChest);
                return true;
            }
        }
    }
    return false;
}

void Woodcutter::StartEat(InventorySlotUI* w, bool raw) {
    eatId_ = w->_Name;
    eatRaw_ = raw;
    eatTaps_ = 0;
    eatTapAt_ = -1;
    SetPhase(Phase::Eat);
}

void Woodcutter::EatPhase(Body& b) {
    StickRelease();
    HoldAttack(b, false);
    if (eatTapAt_ >= 0) {
        // The tap eats one unit: the stack is one shorter.
        if (Units(b, eatId_) < eatBefore_) {
            ++tally_.mealsEaten;
            if (eatRaw_) ++tally_.rawMeals;
            eatTapAt_ = -1;
            SetPhase(Phase::FindTree);
            return;
        }
        if (now_ - eatTapAt_ < 0.5) return;
        eatTapAt_ = -1;
    }
    InventorySlotUI* w = WidgetOf(b, eatId_);
    if (!w || eatTaps_ >= 3) {
        // Taps that eat nothing: back to work, and no new try for a while.
        if (w) eatPauseUntil_ = now_ + 30;
        SetPhase(Phase::FindTree);
        return;
    }
    eatBefore_ = Units(b, eatId_);
    ClickObject(w->gameObject());
    eatTapAt_ = now_;
    ++eatTaps_;
}

void Woodcutter::WaitRoast(Body& b) {
    StickRelease();
    HoldAttack(b, false);
    int back = FriedMeat(b) - friedBefore_;
    if (back >= meatInFire_ || now_ - phaseStart_ > kRoastWait) {
        tally_.meatRoasted += std::max(0, back);
        meatInFire_ = 0;
        SetPhase(Phase::FindTree);
    }
}

namespace {

// Metres off its way it goes to open a chest.
constexpr float kChestDetour = 15;
// Metres between its feet and a duck when it swings (the swing reaches 2 m from the eyes in first
// person; the duck is on the ground).
constexpr float kDuckStand = 1.1f;
// Seconds of game time before a spawner that woke no duck is visited again.
constexpr double kSpawnerRetry = 120;
// Seconds it chases one duck (it runs off at every hit) before it gives that one up.
constexpr double kHuntGiveUp = 60;
// Seconds it holds the chest button beyond the hold time.
constexpr double kHoldMargin = 0.3;
// The finger that holds the chest button.
constexpr int kHoldFinger = 8;

int ViewIdOf(const ew::Component* c) {
    auto* view = c ? c->GetComponent<net::NetworkedObject>() : nullptr;
    return view ? view->viewId() : 0;
}

}  // namespace

DuckAI* Woodcutter::NearestDuck(Body& b, float within) {
    DuckAI* best = nullptr;
    float bestDist = within;
    for (DuckAI* d : world_.FindObjectsOfType<DuckAI>()) {
        if (d->gameObject()->destroying() || !d->gameObject()->activeInHierarchy() || Skipped(d)) continue;
        // The health is the master's: other peers see every duck at full health until it is gone.
        if (d->currentHealth <= 0 && d->_serverDeathHandled) continue;
        float dist = Horizontal(b.position, d->transform().position());
        if (dist < bestDist) {
            best = d;
            bestDist = dist;
        }
    }
    return best;
}

DuckSpawner* Woodcutter::NearestDuckSpawner(Body& b) {
    Fireplace* fire = Fireplace::Instance();
    int level = fire ? fire->_Level : 0;
    DuckSpawner* best = nullptr;
    float bestDist = kFoodRange;
    for (DuckSpawner* sp : world_.FindObjectsOfType<DuckSpawner>()) {
        if (sp->gameObject()->destroying() || sp->_FireplaceLevel > level) continue;
        auto retry = spawnerRetry_.find(ViewIdOf(sp));
        if (retry != spawnerRetry_.end() && now_ < retry->second) continue;
        float dist = Horizontal(b.position, sp->transform().position());
        if (dist < bestDist) {
            best = sp;
            bestDist = dist;
        }
    }
    return best;
}

Chest* Woodcutter::NearestClosedChest(Body& b, float within) {
    Chest* best = nullptr;
    float bestDist = within;
    for (Chest* c : world_.FindObjectsOfType<Chest>()) {
        if (c->IsOpened() || c->gameObject()->destroying() || Skipped(c)) continue;
        float dist = Horizontal(b.position, c->transform().position());
        if (dist < bestDist) {
            best = c;
            bestDist = dist;
        }
    }
    return best;
}

LootableObject* Woodcutter::LootNear(ew::Vector3 at, float radius, bool noWood) {
    LootableObject* best = nullptr;
    float bestDist = radius;
    for (LootableObject* l : world_.FindObjectsOfType<LootableObject>()) {
        if (l->gameObject()->destroying() || l->transform().parent() || Skipped(l)) continue;
        if (noWood && l->itemData.itemName == kFirewood) continue;
        float dist = Horizontal(at, l->transform().position());
        if (dist < bestDist) {
            best = l;
            bestDist = dist;
        }
    }
    return best;
}

bool Woodcutter::SeeToChest(Body& b) {
    if (phase_ != Phase::FindTree && phase_ != Phase::NoWork && phase_ != Phase::FindLog) return false;
    Chest* c = NearestClosedChest(b, kChestDetour);
    if (!c) return false;
    chest_ = c;
    SetPhase(Phase::WalkToChest);
    return true;
}

void Woodcutter::WalkToDuck(Body& b) {
    HoldAttack(b, false);
    if (now_ - phaseStart_ > kWalkGiveUp || stuckCount_ > 8) {
        if (duck_) Skip(duck_.get());
        if (spawner_) spawnerRetry_[ViewIdOf(spawner_.get())] = now_ + kSpawnerRetry;
        SetPhase(Phase::FindTree);
        return;
    }
    DuckAI* d = duck_.get();
    if (!d || d->gameObject()->destroying() || !d->gameObject()->activeInHierarchy()) {
        // The duck went away (someone else's kill, hidden); or it walks to a spawner: a duck there now?
        duck_ = NearestDuck(b, kFoodRange);
        if (duck_) {
            spawner_ = nullptr;
            huntStart_ = now_;
            return;
        }
        DuckSpawner* sp = spawner_.get();
        if (!sp) {
            SetPhase(Phase::FindTree);
            return;
        }
        ew::Vector3 at = sp->transform().position();
        float radius = sp->sphereCollider ? std::max(1.0f, sp->sphereCollider->radius * 0.5f) : 3.0f;
        if (WalkTo(b, at, radius, options_.sprint)) {
            // There and no duck woke: its ducks are dead (it refills later) or it needs a bigger fire.
            if (now_ - phaseStart_ > 0 && !NearestDuck(b, 60)) {
                spawnerRetry_[ViewIdOf(sp)] = now_ + kSpawnerRetry;
                spawner_ = nullptr;
                SetPhase(Phase::FindTree);
            }
        }
        return;
    }
    if (now_ - huntStart_ > kHuntGiveUp) {
        Skip(d);
        duck_ = nullptr;
        SetPhase(Phase::FindTree);
        return;
    }
    duckAt_ = d->transform().position();
    float dist = Horizontal(b.position, duckAt_);
    if (dist <= kDuckStand + 0.4f && dist >= 0.5f) {
        StickRelease();
        SetPhase(Phase::HitDuck);
        return;
    }
    ew::Vector3 from = b.position - duckAt_;
    from.y = 0;
    if (from.magnitude() < 1e-3f) from = ew::Vector3(0, 0, -1);
    WalkTo(b, duckAt_ + from.normalized() * kDuckStand, 0.3f, options_.sprint);
}

void Woodcutter::HitDuck(Body& b) {
    DuckAI* d = duck_.get();
    if (!d || d->gameObject()->destroying()) {
        // It died (it drops its meat a metre above where it stood): pick up the meat.
        HoldAttack(b, false);
        ++tally_.ducksKilled;
        duck_ = nullptr;
        // The held swing may have picked up the meat already (the attack input loots what it aims at).
        if (RawMeat(b) > rawBeforeKill_) tally_.foodPickedUp += RawMeat(b) - rawBeforeKill_;
        if (LootableObject* meat = LootNear(duckAt_, 5, true)) {
            GoPick(b, meat);
            return;
        }
        SetPhase(Phase::FindTree);
        return;
    }
    if (!d->gameObject()->activeInHierarchy()) {
        HoldAttack(b, false);
        SetPhase(Phase::FindTree);
        return;
    }
    duckAt_ = d->transform().position();
    rawBeforeKill_ = RawMeat(b);
    if (Horizontal(b.position, duckAt_) > kDuckStand + 1.2f) {  // it ran off
        HoldAttack(b, false);
        SetPhase(Phase::WalkToDuck);
        return;
    }
    if (now_ - phaseStart_ > kChopGiveUp || now_ - huntStart_ > kHuntGiveUp) {
        HoldAttack(b, false);
        Skip(d);
        duck_ = nullptr;
        SetPhase(Phase::FindTree);
        return;
    }
    if (b.movement->_Handle != Handle::Axe) {
        HoldAttack(b, false);
        SetPhase(Phase::Prepare);
        return;
    }
    ew::Vector3 p = duckAt_;
    if (auto* c = d->GetComponentInChildren<ew::Collider>()) p = c->bounds().center;
    HoldAttack(b, AimAt(b, p, 6));
}

void Woodcutter::WalkToChest(Body& b) {
    HoldAttack(b, false);
    Chest* c = chest_.get();
    if (!c || c->IsOpened()) {
        SetPhase(Phase::FindTree);
        return;
    }
    if (now_ - phaseStart_ > kWalkGiveUp || stuckCount_ > 8) {
        Skip(c);
        SetPhase(Phase::FindTree);
        return;
    }
    chestAt_ = c->transform().position();
    // Inside its trigger the chest shows the panel; a step closer than the radius.
    float stand = std::max(1.0f, c->interactRadius * 0.5f);
    ChestManager* panel = ChestManager::Instance();
    bool shown = panel && panel->current.get() == c && panel->panel && panel->panel->activeInHierarchy();
    if ((shown && Horizontal(b.position, chestAt_) <= c->interactRadius) ||
        WalkTo(b, chestAt_, stand, false)) {
        StickRelease();
        holdStage_ = 0;
        holdTries_ = 0;
        chestOpenedAt_ = -1;
        SetPhase(Phase::OpenChest);
    }
}

void Woodcutter::ReleaseChestButton() {
    if (holdStage_ == 0) return;
    auto& input = world_.Service<ew::Input>();
    ew::EventSystem::Of(world_).PointerUp(holdAt_, kHoldFinger);
    input.TouchEnd(kHoldFinger, holdAt_);
    holdStage_ = 0;
}

void Woodcutter::OpenChest(Body& b) {
    StickRelease();
    HoldAttack(b, false);
    Chest* c = chest_.get();
    if (chestOpenedAt_ >= 0) {
        // Open: what fell out lies on or beside it.
        if (LootableObject* l = LootNear(chestAt_, 3, false)) {
            chest_ = nullptr;
            GoPick(b, l);
            return;
        }
        if (now_ - chestOpenedAt_ > 2.0) {
            chest_ = nullptr;
            SetPhase(Phase::FindTree);
        }
        return;
    }
    if (!c) {
        ReleaseChestButton();
        SetPhase(Phase::FindTree);
        return;
    }
    if (c->IsOpened()) {
        bool mine = holdStage_ == 1;
        ReleaseChestButton();
        if (mine) ++tally_.chestsOpened;
        chestOpenedAt_ = now_;
        Skip(c);
        return;
    }
    ChestManager* m = ChestManager::Instance();
    ew::SceneObject* panel = m ? m->panel.get() : nullptr;
    if (holdStage_ == 1) {
        double held = now_ - holdFrom_;
        double need = (m ? m->holdTime : 1.5) + kHoldMargin;
        if (held < need + 1.0) return;  // the master's answer takes a frame or two after the hold
        ReleaseChestButton();
        if (++holdTries_ >= 3) {
            Skip(c);
            SetPhase(Phase::FindTree);
        }
        return;
    }
    if (!m || !panel || !panel->activeInHierarchy() || m->current.get() != c) {
        // Not shown for this chest: a step closer, and then give up.
        if (now_ - phaseStart_ > 5) {
            Skip(c);
            SetPhase(Phase::FindTree);
            return;
        }
        WalkTo(b, chestAt_, 0.8f, false);
        return;
    }
    // The panel's button: the part of the panel that takes a press.
    ew::RectTransform* rect = nullptr;
    for (ew::Component* comp : panel->GetComponentsInChildren<ew::Component>()) {
        if (dynamic_cast<ew::IPointerDownHandler*>(comp)) {
            rect = comp->GetComponent<ew::RectTransform>();
            if (rect) break;
        }
    }
    if (!rect) rect = panel->GetComponent<ew::RectTransform>();
    if (!rect) {
        Fail("the chest panel has no button to hold");
        return;
    }
    holdAt_ = rect->GetWorldRect().center();
    world_.Service<ew::Input>().TouchBegin(kHoldFinger, holdAt_);
    ew::EventSystem::Of(world_).PointerDown(holdAt_, kHoldFinger);
    holdStage_ = 1;
    holdFrom_ = now_;
}

}  // namespace sim
