/*
 * Runs a shared fire whose fuel burns away, and mirrors its state to the other peers through
 * remote calls registered in Awake. On the master, fuel changes in Update, AddFuel and TakeFuel,
 * which then send the new values; other peers apply them in the On... receivers, each of which has
 * a master check. Levels come from a fixed table, applied one row at a time by DoLevelUp or
 * replayed from level 0 by ParamsForLevel. Toggle and FireSound handle what is seen and heard but
 * leave the fuel alone, so currentFuel has to be set before Toggle is called. LateUpdate drives
 * the screen marker, which uses the shown... fields to skip rewriting unchanged texts.
 */
#include "Enviroment/Fireplace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <engine/Camera.h>
#include <engine/Json.h>
#include <engine/Log.h>
#include <engine/Screen.h>
#include <engine/UIRect.h>
#include <engine/physics/Collider.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/LootableObject.h"
#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "Player/PlayerCanvas.h"
#include "Player/PlayerMovement.h"
#include "SDK/AdManager.h"
#include "SDK/AnaliticEventsManager.h"
#include "Save/WorldSaveManager.h"

namespace {

// Rows are found by position (level - 1), not by their level field, so they must stay in ascending
// order without gaps.
constexpr std::array<Fireplace::LevelRow, Fireplace::MAX_LEVEL> kLevels{{
    {1, 11.5f, 25, 95, 100, 1.45f},
    {2, 12.5f, 25, 100, 105, 2},
    {3, 13.5f, 25, 105, 110, 3},
    {4, 14.5f, 35, 108, 110, 4},
    {5, 15.5f, 35, 112, 115, 5},
    {6, 16.5f, 45, 115, 118, 0},
    {7, 17.5f, 45, 118, 120, 0},
    {8, 19.0f, 45, 123, 125, 0},
    {9, 20.5f, 45, 125, 128, 0},
    {10, 22.0f, 45, 128, 130, 0},
}};

using Texts = std::array<std::string, 6>;
// The entries of all four text tables share one language order, because Pick uses the language
// value directly as the index.
const Texts kAdButton{"LIGHT A FIRE",   "РАЗЖЕЧЬ КОСТЁР",    "FEUER ENTZÜNDEN",
                      "ALLUMER UN FEU", "ENCENDER UN FUEGO", "ACENDER UMA FOGUEIRA"};
const Texts kHintOut{
    "Chop trees then place wood on the fire",          "Сруби деревья, затем положи дрова в костёр",
    "Fälle Bäume und lege dann Holz ins Feuer",        "Coupe des arbres puis mets du bois dans le feu",
    "Corta árboles y luego pon la madera en el fuego", "Corte árvores e depois coloque a madeira no fogo"};
const Texts kProgress{"PROGRESS: ", "ПРОГРЕСС: ", "FORTSCHRITT: ", "PROGRÈS: ", "PROGRESO: ", "PROGRESSO: "};
const Texts kLevel{"LEVEL: ", "УРОВЕНЬ: ", "LEVEL: ", "NIVEAU: ", "NIVEL: ", "NÍVEL: "};

// Returns a reference, so the fallback for an unknown language has to be a static string that
// outlives the call.
const std::string& Pick(const Texts& texts, int language) {
    static const std::string empty;
    return language >= 0 && language < static_cast<int>(texts.size()) ? texts[language] : empty;
}

void SetActiveIfChanged(ew::SceneObject* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}

// Appends the decimal digits of an integer / the shortest form of a float to a buffer.
char* AppendInt(char* p, char* end, long v) {
    // If the digits do not fit, to_chars returns end as its pointer, so the next append in the
    // chain has no room left and stays inside the buffer.
    return std::to_chars(p, end, v).ptr;
}
char* AppendFloat(char* p, char* end, float v) {
    // The shortest form has no trailing zeros: a maximum of 125.0 is written as "125".
    return std::to_chars(p, end, v).ptr;
}
char* AppendText(char* p, char* end, const std::string& s) {
    // Copies no more than the room left, so a long prefix is cut instead of running past the
    // buffer.
    size_t n = std::min(s.size(), static_cast<size_t>(end - p));
    std::copy_n(s.data(), n, p);
    return p + n;
}
// Takes a character range without a terminator and leaves the text object untouched when it
// already holds the same characters.
void SetText(ew::Text* t, const char* begin, const char* end) {
    if (!t) return;
    size_t n = static_cast<size_t>(end - begin);
    if (t->text.size() == n && std::equal(begin, end, t->text.data())) return;
    t->text.assign(begin, n);
}

// The integer part of a fuel value (fuel is never negative here; the cast truncates towards zero).
long Truncate(float fuel) {
    // Casting NaN or infinity to an integer is undefined, so those become 0. A fuel of 37.9 gives
    // 37, and 0.4 gives 0 although the fire still burns.
    return std::isfinite(fuel) ? static_cast<long>(fuel) : 0;
}

}  // namespace

// ---- level table -----------------------------------------------------------------------------------

const Fireplace::LevelRow* Fireplace::LevelTableRow(int level) {
    if (level < 1 || level > MAX_LEVEL) return nullptr;
    return &kLevels[static_cast<size_t>(level - 1)];
}

// Replays rows 1 to level on top of p. Capacity and radius restart from 100 and 8 whatever p
// holds, while the angles and wall scale of p survive only until a row replaces them. Level 7
// gives 100 + 3*25 + 2*35 + 2*45 = 335 capacity and radius 17.5.
Fireplace::LevelParams Fireplace::ParamsForLevel(int level, LevelParams p) {
    p.maxFuel = 100;
    p.radius = 8;
    level = std::clamp(level, 0, MAX_LEVEL);
    for (int l = 1; l <= level; ++l) {
        const LevelRow& row = kLevels[static_cast<size_t>(l - 1)];
        p.maxFuel += row.fuelAdded;
        p.radius = row.radius;
        p.innerSpotAngle = row.innerSpotAngle;
        p.outerSpotAngle = row.outerSpotAngle;
        // Rows 6 to 10 hold 0 here, so a level 7 fire keeps the scale 5 set by row 5.
        if (row.wallScale > 0) p.wallScale = ew::Vector3(row.wallScale, row.wallScale, row.wallScale);
    }
    return p;
}

// Starts from the struct's defaults, so level 0 answers with both angles 0 and wall scale one, not
// with the values of a real light or wall.
Fireplace::LevelParams Fireplace::ParamsForLevel(int level) {
    return ParamsForLevel(level, LevelParams{});
}

const std::string& Fireplace::AdButtonText(int language) {
    return Pick(kAdButton, language);
}
const std::string& Fireplace::HintWhenOutText(int language) {
    return Pick(kHintOut, language);
}
const std::string& Fireplace::ProgressPrefix(int language) {
    return Pick(kProgress, language);
}
const std::string& Fireplace::LevelPrefix(int language) {
    return Pick(kLevel, language);
}

// ---- helpers ---------------------------------------------------------------------------------------

net::NetworkedObject* Fireplace::View() const {
    return GetComponent<net::NetworkedObject>();
}

// A true answer also means that View() is not null, which is why senders call View()->Rpc straight
// after this check.
bool Fireplace::Ready() const {
    auto* view = View();
    return view && view->viewId() != 0 && net::Network::Of(world()).InRoom();
}

bool Fireplace::IsMaster() const {
    return net::Network::Of(world()).IsMasterClient();
}

int Fireplace::Language() const {
    auto* settings = SettingManager::Instance();
    return settings ? settings->_Language : static_cast<int>(Languages::English);
}

// ---- lifecycle -------------------------------------------------------------------------------------

void Fireplace::Awake() {
    SetInstance(this);
    if (auto* view = View()) {
        view->RegisterRpc<float>("RPC_SetFuel", net::RpcSender::Master, [this](float f) { OnSetFuel(f); });
        // Toggle and FireSound are also called by the master for itself and have no master check
        // of their own, so the check sits in these two handlers.
        view->RegisterRpc<bool>("RPC_ToggleFire", net::RpcSender::Master, [this](bool on) {
            if (!IsMaster()) Toggle(on);
        });
        view->RegisterRpc<bool>("PlayFireSoundRPC", net::RpcSender::Master, [this](bool active) {
            if (!IsMaster()) FireSound(active);
        });
        view->RegisterRpc<int, float, float, float, float, ew::Vector3>(
            "RPC_SyncLevel", net::RpcSender::Master,
            [this](int level, float capacity, float radius, float inner, float outer, ew::Vector3 wall) {
                OnSyncLevel(level, capacity, radius, inner, outer, wall);
            });
        // Any player may have watched the relight ad; the master checks the amount.
        view->RegisterRpc<float>("RPC_RequestAddFuel", net::RpcSender::Anyone,
                                 [this](float amount) { OnRequestAddFuel(amount); });
        view->RegisterRpc<>("RPC_RequestFullState", net::RpcSender::Anyone, [this] { OnRequestFullState(); });
        // The type list, the handler's parameters and the arguments sent by OnRequestFullState
        // must keep the same order; five floats in a row would hide a swap from the compiler.
        view->RegisterRpc<int, float, float, float, float, float, ew::Vector3, bool, bool>(
            "RPC_FullState", net::RpcSender::Master,
            [this](int level, float capacity, float fuel, float radius, float inner, float outer,
                   ew::Vector3 wall, bool burning, bool sound) {
                OnFullState(level, capacity, fuel, radius, inner, outer, wall, burning, sound);
            });
    }
    // Each of these carries a whole state; a late joiner needs only the newest one.
    auto& client = net::Network::Of(world()).client();
    for (const char* name : {"RPC_SetFuel", "RPC_ToggleFire", "PlayFireSoundRPC"})
        client.MarkLatestOnly(name);
}

void Fireplace::OnEnable() {
    SetInstance(this);
    // Brings flames, light and relight button in line with the fuel set so far, before a loaded
    // save is applied below.
    Toggle(currentFuel > 0);
    if (_Light) _Light->type = ew::Light::Type::Spot;
    FindLocalPlayer();
    adSub_ = AdManager::RewardedAvailabilityChanged().Add([this](bool canShow) { UpdateAdButton(canShow); });
    UpdateAdButton();
    if (auto* save = world().Instance<WorldSaveManager>(); save && save->_IsLoadedSave)
        save->LoadFireplace(this);
    resyncSub_ = RoomManager::ResyncWorld().Add([this] { RequestFullState(); });
}

// Both handlers capture this, so they are removed here. OnEnable adds them again, which keeps one
// subscription per enabled period.
void Fireplace::OnDisable() {
    AdManager::RewardedAvailabilityChanged().Remove(adSub_);
    RoomManager::ResyncWorld().Remove(resyncSub_);
    adSub_ = resyncSub_ = 0;
}

void Fireplace::OnApplicationPause(bool paused) {
    if (!paused) RequestFullState();
}

// ---- burning ---------------------------------------------------------------------------------------

void Fireplace::Update() {
    if (IsMaster() && currentFuel > 0) {
        // The clamp ends the burn exactly at 0. With burnRate 5 and a 0.02 s frame the step is
        // 0.1, so a remaining 0.06 becomes 0 and the fire goes out in this same frame.
        currentFuel = std::clamp(currentFuel - burnRate * time().deltaTime, 0.0f, maxFuel);
        // An offline room holds only this player and nobody can join it: the frame's fuel goes to nobody.
        if (Ready() && !net::Network::Of(world()).OfflineMode())
            View()->Rpc("RPC_SetFuel", net::Target::ToOthersBuffered, currentFuel);
        // Runs once per extinguishing, since the outer condition fails on the next frame when the
        // fuel is 0.
        if (currentFuel <= 0) {
            Toggle(false);
            FireSound(false);
            if (Ready()) {
                View()->Rpc("RPC_ToggleFire", net::Target::ToOthersBuffered, false);
                View()->Rpc("PlayFireSoundRPC", net::Target::ToOthersBuffered, false);
            }
        } else if (!_FireSoundActive) {
            // Covers a fire that has fuel but no sound yet, for example one that began with fuel.
            // FireSound sets the flag, so the call is not sent again on the next frame.
            FireSound(true);
            if (Ready()) View()->Rpc("PlayFireSoundRPC", net::Target::ToOthersBuffered, true);
        }
    }
    // Every peer keeps its own player's fire fields: they are local values (warmth, where a sprout may be
    // planted), and a peer that is not the master needs them as much as the master does.
    SetLocalPlayerFireFields();
}

// The player may not exist yet when the fire is enabled, so the search repeats each frame until it
// succeeds; the marker is updated from the following frame on.
void Fireplace::LateUpdate() {
    if (!_initialized)
        FindLocalPlayer();
    else
        UpdateMarker();
}

void Fireplace::AddFuel(float amount) {
    if (!IsMaster() || !std::isfinite(amount)) return;
    const float prev = currentFuel;
    float f = prev + amount;
    // Each level-up spends one full capacity and carries the rest over. At level 0, fuel 90 plus
    // 50 is 140: 100 is spent, 40 remains and the capacity becomes 125 at level 1. Subtracting
    // after DoLevelUp would take 125 and leave 15. Reaching the maximum exactly does not level up.
    while (f > maxFuel) {
        // At the top level there is no further row to apply, so the surplus is dropped and the
        // fire is simply full.
        if (_Level >= MAX_LEVEL) {
            f = maxFuel;
            break;
        }
        f -= maxFuel;  // the capacity before this level-up
        DoLevelUp();
    }
    currentFuel = f < 0 ? 0 : f;
    Toggle(currentFuel > 0);
    SendFuelState(true);
    // Only a relight, from 0 to above 0, starts the sound; feeding a burning fire sends no sound
    // call.
    if (prev <= 0 && currentFuel > 0) {
        FireSound(true);
        if (Ready()) View()->Rpc("PlayFireSoundRPC", net::Target::ToOthersBuffered, true);
    }
}

// Update handles only a fire that still has fuel, so when this call takes the last of it the sound
// must be stopped and announced here. A negative amount raises the fuel up to the maximum but
// gives no level.
void Fireplace::TakeFuel(float amount) {
    if (!IsMaster() || !std::isfinite(amount)) return;
    const float prev = currentFuel;
    currentFuel = std::clamp(prev - amount, 0.0f, maxFuel);
    Toggle(currentFuel > 0);
    const bool wentOut = prev > 0 && currentFuel <= 0;
    if (wentOut) FireSound(false);
    SendFuelState(true);
    if (wentOut && Ready()) View()->Rpc("PlayFireSoundRPC", net::Target::ToOthersBuffered, false);
}

void Fireplace::SendFuelState(bool sendToggle) {
    if (!Ready()) return;
    // Fuel goes first because the receiver's Toggle decides about the relight button from its own
    // currentFuel. RPC_SetFuel by itself changes the number, bar and texts, not the flames or
    // light.
    View()->Rpc("RPC_SetFuel", net::Target::ToOthersBuffered, currentFuel);
    if (sendToggle) View()->Rpc("RPC_ToggleFire", net::Target::ToOthersBuffered, currentFuel > 0);
}

bool Fireplace::IsInside(ew::Vector3 position) const {
    // Measures in three dimensions, so height counts, and a point exactly at the radius is inside.
    return ew::Vector3::Distance(transform().position(), position) <= _Radius;
}

// ---- levels ----------------------------------------------------------------------------------------

void Fireplace::DoLevelUp() {
    // The level is raised before its row is looked up: going from 0 to 1 applies kLevels[0]. The
    // caller sends the fuel afterwards, once the new capacity is in place.
    if (!IsMaster() || _Level >= MAX_LEVEL) return;
    _Level += 1;
    if (auto* analytics = AnaliticEventsManager::Instance()) analytics->FireLevelUP(std::to_string(_Level));
    if (auto* settings = SettingManager::Instance()) settings->LevelUp();
    if (PlayerMovement* local = _PlayerMovement.get())
        if (PlayerCanvas* hud = local->_PlayerCanvas.get()) hud->Fire100HelperActive();
    ApplyRow(kLevels[static_cast<size_t>(_Level - 1)]);
    for (auto& fx : _LevelUpFXs)
        if (fx) fx->Play();
    if (Ready()) {
        // Read after ApplyRow, so peers get the final values rather than increments, and applying
        // the call twice does no harm. For levels 6 to 10 this sends the wall's real scale instead
        // of the table's 0.
        float inner = _Light ? _Light->innerSpotAngle : 0.0f;
        float outer = _Light ? _Light->spotAngle : 0.0f;
        ew::Vector3 wall = _Wall ? _Wall->transform().localScale : ew::Vector3::one();
        View()->Rpc("RPC_SyncLevel", net::Target::ToOthersBuffered, _Level, maxFuel, _Radius, inner, outer,
                    wall);
    }
}

void Fireplace::ApplyRow(const LevelRow& row) {
    _Radius = row.radius;
    // The capacity accumulates, so each row must be applied exactly once and in order. Applying
    // row 1 twice would give 150 instead of 125.
    maxFuel += row.fuelAdded;
    SetAngles(row.innerSpotAngle, row.outerSpotAngle);
    if (row.wallScale > 0 && _Wall)
        _Wall->transform().localScale = ew::Vector3(row.wallScale, row.wallScale, row.wallScale);
    SetDecalSize();
}

void Fireplace::SetAngles(float inner, float outer) {
    if (!_Light) return;
    // The outer angle is set first, as the inner one is then capped by it: inner 95 with outer 90
    // ends as 90.
    _Light->spotAngle = outer;
    _Light->innerSpotAngle = std::min(inner, _Light->spotAngle);
}

void Fireplace::SetDecalSize() {
    // The decal spans the diameter: radius 11.5 gives 23 by 23, with a fixed depth of 3.
    if (_DecalProjector) _DecalProjector->size = ew::Vector3(2 * _Radius, 2 * _Radius, 3);
}

// ---- show and sound --------------------------------------------------------------------------------

void Fireplace::Toggle(bool on) {
    // Repeating a call with the same value is harmless, as objects already in that state are
    // skipped.
    SetActiveIfChanged(_FireEffect.get(), on);
    SetActiveIfChanged(_FloorFireLight.get(), on);
    if (_Light) _Light->SetEnabled(on);
    if (_Fireplace_AD_TXT) {
        const std::string& caption = AdButtonText(Language());
        if (_Fireplace_AD_TXT->text != caption) _Fireplace_AD_TXT->text = caption;
    }
    UpdateAdButton();
}

void Fireplace::UpdateAdButton() {
    auto* ads = AdManager::Instance();
    UpdateAdButton(ads && ads->CanShowRewardedNow());
}

void Fireplace::UpdateAdButton(bool canShowRewarded) {
    // Tests the fuel, not the flames, so a caller that changes currentFuel must do it before
    // refreshing the button.
    const bool show = currentFuel <= 0 && AdManager::Instance() && canShowRewarded;
    SetActiveIfChanged(_Fireplace_AD.get(), show);
}

void Fireplace::FireSound(bool active) {
    // Recorded even without an audio source: Update uses the flag to avoid announcing the sound
    // every frame, and OnRequestFullState passes it on.
    _FireSoundActive = active;
    if (!_FireSource) return;
    if (active) {
        _FireSource->clip = _FireSound;
        _FireSource->loop = true;
        // Starting only when silent keeps a loop that is already running from beginning again.
        if (!_FireSource->isPlaying()) _FireSource->Play();
    } else if (_FireSource->isPlaying()) {
        _FireSource->Stop();
    }
}

// ---- the relight ad ----------------------------------------------------------------------------------

void Fireplace::AddFuelRewarded() {
    auto* ads = AdManager::Instance();
    if (!ads || !ads->_RewardedADReady) return;
    // The ad ends later, when this fire may be gone; the Ref lets the callback notice that, where
    // a captured this would dangle.
    ew::Ref<Fireplace> self(this);
    ads->ShowRewardedVideo(
        AD_PLACEMENT,
        [self] {
            if (auto* fire = self.get()) fire->AddFuelAD();
        },
        nullptr);
}

void Fireplace::AddFuelAD() {
    if (IsMaster())
        AddFuel(AD_FUEL);
    else if (Ready())
        View()->Rpc("RPC_RequestAddFuel", net::Target::ToMaster, AD_FUEL);
}

void Fireplace::OnRequestAddFuel(float amount) {
    if (!IsMaster()) return;
    // The request stands for one watched ad: any other amount is a faulty or forged request. A fire that
    // is burning cannot be relit, but the reward arrives after the ad, when someone may have fed it
    // meanwhile, so it is still granted then.
    if (!std::isfinite(amount) || amount <= 0) return;
    // A larger amount is cut to AD_FUEL, so 80 grants 50, while a smaller positive one is granted
    // as sent.
    AddFuel(std::min(amount, AD_FUEL));
}

// ---- remote-call receivers ---------------------------------------------------------------------------

void Fireplace::OnSetFuel(float fuel) {
    if (IsMaster() || !std::isfinite(fuel)) return;
    // Clamped to this peer's capacity, which is why the master sends RPC_SyncLevel before the
    // fuel. Feeding 215 to an empty level 0 fire leaves 115 at capacity 125; against the old 100
    // it would be cut by 15. The inner max keeps the upper bound from falling below 0, which
    // std::clamp requires.
    currentFuel = std::clamp(fuel, 0.0f, std::max(maxFuel, 0.0f));
    UpdateFuelTexts(Language());
}

// Writes for example "PROGRESS: 37/125" for fuel 37.9, while the bar uses the exact fraction. The
// values are remembered at the end so that UpdateMarker can tell when a rewrite is due.
void Fireplace::UpdateFuelTexts(int language) {
    if (fuelBar) fuelBar->SetFillAmount(maxFuel > 0 ? currentFuel / maxFuel : 0.0f);
    char buf[96];
    char* end = buf + sizeof buf;
    if (_ProgressTxt) {
        char* p = AppendText(buf, end, ProgressPrefix(language));
        p = AppendInt(p, end, Truncate(currentFuel));
        if (p < end) *p++ = '/';
        p = AppendFloat(p, end, maxFuel);
        SetText(_ProgressTxt.get(), buf, p);
    }
    if (_LevelTxt) {
        char* p = AppendText(buf, end, LevelPrefix(language));
        p = AppendInt(p, end, _Level);
        SetText(_LevelTxt.get(), buf, p);
    }
    shownFuel_ = static_cast<int>(Truncate(currentFuel));
    shownMax_ = maxFuel;
    shownLevel_ = _Level;
    shownLanguage_ = language;
}

void Fireplace::OnSyncLevel(int level, float capacity, float radius, float inner, float outer,
                            ew::Vector3 wall) {
    if (IsMaster()) return;
    // Everything is checked before anything is written, so a bad call is dropped whole and the old
    // state stays consistent.
    if (!std::isfinite(capacity) || !std::isfinite(radius) || !std::isfinite(inner) ||
        !std::isfinite(outer) || !wall.IsFinite() || capacity <= 0 || radius < 0)
        return;
    _Level = std::clamp(level, 0, MAX_LEVEL);
    maxFuel = capacity;
    _Radius = radius;
    currentFuel = std::min(currentFuel, maxFuel);
    SetAngles(inner, outer);
    if (_Wall) _Wall->transform().localScale = wall;
    SetDecalSize();
}

bool Fireplace::RequestFullState() {
    if (IsMaster() || !Ready()) return false;
    return View()->Rpc("RPC_RequestFullState", net::Target::ToMaster);
}

void Fireplace::OnRequestFullState() {
    auto* view = View();
    if (!IsMaster() || !view || view->viewId() == 0) return;
    // The asker is taken from the call being handled, so the answer goes to that player alone and
    // the other peers keep their state.
    const int asker = view->currentRpc().sender;
    if (asker <= 0 || asker == net::Network::Of(world()).LocalActor()) return;
    float inner = _Light ? _Light->innerSpotAngle : 0.0f;
    float outer = _Light ? _Light->spotAngle : 0.0f;
    ew::Vector3 wall = _Wall ? _Wall->transform().localScale : ew::Vector3::one();
    view->RpcToPlayer("RPC_FullState", asker, _Level, maxFuel, currentFuel, _Radius, inner, outer, wall,
                      currentFuel > 0, _FireSoundActive);
}

void Fireplace::OnFullState(int level, float capacity, float fuel, float radius, float inner, float outer,
                            ew::Vector3 wall, bool burning, bool soundActive) {
    if (IsMaster()) return;
    if (!std::isfinite(capacity) || !std::isfinite(fuel) || !std::isfinite(radius) || !std::isfinite(inner) ||
        !std::isfinite(outer) || !wall.IsFinite() || capacity <= 0 || radius < 0)
        return;
    // Capacity, then fuel, then Toggle: Toggle refreshes the relight button from currentFuel and
    // would show it for the old fuel if it ran earlier.
    maxFuel = capacity;
    currentFuel = std::clamp(fuel, 0.0f, capacity);
    _Level = std::clamp(level, 0, MAX_LEVEL);
    _Radius = radius;
    SetAngles(inner, outer);
    if (_Wall) _Wall->transform().localScale = wall;
    SetDecalSize();
    Toggle(burning);
    FireSound(soundActive);
    // The answer's texts are in English; the next fuel update or marker refresh localizes them.
    if (fuelBar) fuelBar->SetFillAmount(maxFuel > 0 ? currentFuel / maxFuel : 0.0f);
    char buf[96];
    char* end = buf + sizeof buf;
    if (_ProgressTxt) {
        char* p = AppendText(buf, end, "PROGRESS: ");
        p = AppendInt(p, end, Truncate(currentFuel));
        if (p < end) *p++ = '/';
        p = AppendFloat(p, end, maxFuel);
        SetText(_ProgressTxt.get(), buf, p);
    }
    if (_LevelTxt) {
        char* p = AppendText(buf, end, "LEVEL: ");
        p = AppendInt(p, end, _Level);
        SetText(_LevelTxt.get(), buf, p);
    }
    // A truncated fuel is at least 0 and so differs from -1, which forces a rewrite in the chosen
    // language.
    shownFuel_ = -1;  // so the marker writes its own texts next time
}

// ---- the fire's trigger ------------------------------------------------------------------------------

void Fireplace::OnTriggerEnter(ew::Collider* other) {
    if (!other) return;
    // The collider may sit on a child of the loot object, so the parents are searched too. Loot
    // already being destroyed is ignored.
    auto* loot = other->gameObject()->GetComponentInParent<LootableObject>();
    if (!loot || loot->gameObject()->destroying()) return;
    // Wood is fed on the master only. Feeding collects the log everywhere at once; had a peer that is not
    // the master fed it (its copy usually arrives first: the thrower's own), the master's copy would be
    // gone before the master, which alone adds the fuel, saw it, and the log would burn for nothing.
    if (loot->craftBlockType == CraftBlockType::Wood) {
        if (!IsMaster()) return;
        loot->DropInFireplace(this);
    }
    const std::string& name = loot->itemData.itemName;
    // Names are matched exactly, and the fire must be burning at the moment of entry; this check
    // is not repeated while the meat lies there.
    if (IsBurning() && (name == "SteakRaw" || name == "MeatRaw")) Roasting(loot);
}

void Fireplace::Roasting(LootableObject* loot) {
    // Every peer's trigger can reach this point, but the master alone goes on, so the meat is
    // handed out once. Loot without roast data stays raw.
    if (!loot || !IsMaster() || !loot->_RoastItemData) return;
    auto* meat = loot->View();
    if (!meat || meat->viewId() == 0 || !Ready()) return;
    meat->Rpc("RPC_SwapToRoasted", net::Target::ToAll);
    // The thrower's inventory lives on their player object.
    net::NetworkedObject* inventory = nullptr;
    // Matches the player object's owning actor with the one stored on the loot; views without an
    // id are passed over.
    for (auto* player : world().FindObjectsWithTag("Player")) {
        auto* view = player->GetComponent<net::NetworkedObject>();
        if (view && view->viewId() != 0 && view->ownerActor() == loot->ownerActorID) {
            inventory = view;
            break;
        }
    }
    // The swap has already gone out, so what stays here is roasted meat. Returning before
    // RPC_Collect leaves it in the world.
    if (!inventory) {
        // The thrower left: the meat stays at the fire for someone else to take.
        loot->transform().SetPosition(transform().position() + ew::Vector3(0, 0.25f, 0));
        return;
    }
    // The inventory call names the loot by its view id, so it is sent before the loot is collected
    // everywhere.
    inventory->RpcToPlayer("RPC_ClientAddFromLoot", inventory->ownerActor(), meat->viewId());
    meat->Rpc("RPC_Collect", net::Target::ToAll);
}

// ---- local player and marker -------------------------------------------------------------------------

void Fireplace::FindLocalPlayer() {
    if (_initialized) return;
    for (auto* movement : world().FindObjectsOfType<PlayerMovement>()) {
        auto* view = movement->gameObject()->GetComponentInParent<net::NetworkedObject>();
        // Player objects of other peers exist here too; the one whose view belongs to this peer is
        // the local player.
        if (view && view->IsMine()) {
            _PlayerMovement = movement;
            _initialized = true;
            return;
        }
    }
}

ew::Transform* Fireplace::LocalPlayerTransform() const {
    auto* movement = _PlayerMovement.get();
    return movement ? &movement->transform() : nullptr;
}

void Fireplace::SetLocalPlayerFireFields() {
    auto* movement = _PlayerMovement.get();
    if (!movement) return;
    // Strictly less than the radius, so a player standing exactly on the edge does not count as
    // inside here.
    movement->_InFireplace =
        ew::Vector3::Distance(movement->transform().position(), transform().position()) < _Radius;
    movement->_FireRadius = _Radius;
}

void Fireplace::UpdateMarker() {
    auto* movement = _PlayerMovement.get();
    if (!movement || !_RootUI) return;
    ew::Camera* camera = movement->_MainCamera.get();
    if (!camera) camera = ew::Camera::main(world());
    if (!camera) return;

    const ew::Vector3 firePos = transform().position();
    _Distance = ew::Vector3::Distance(firePos, movement->transform().position());

    ew::Vector3 sp = camera->WorldToScreenPoint(firePos + iconOffset);
    // A negative z means the fire is behind the camera, where the projection comes out mirrored.
    // On a 1920 by 1080 screen, (500, 300) becomes (1420, 780). The marker root is hidden below in
    // that case, but its texts are still updated.
    if (sp.z < 0) {
        const auto& screen = ew::Screen::Of(world());
        sp.x = static_cast<float>(screen.width) - sp.x;
        sp.y = static_cast<float>(screen.height) - sp.y;
    }
    if (auto* rect = _RootUI->GetComponent<ew::RectTransform>()) rect->SetWorldPivot(ew::Vector2(sp.x, sp.y));
    SetActiveIfChanged(_RootUI.get(), sp.z >= 0);

    const int meters = static_cast<int>(Truncate(_Distance));
    if (_DistanceTxt && meters != shownDistance_) {
        char buf[24];
        // One byte is held back from the number so that the 'm' has room. A distance of 12.8 gives
        // "12m", rewritten only when the whole metre changes.
        char* p = AppendInt(buf, buf + sizeof buf - 1, meters);
        *p++ = 'm';
        SetText(_DistanceTxt.get(), buf, p);
        shownDistance_ = meters;
    }

    const int language = Language();
    // An out fire shows its own icon and hint at any distance, and the early return keeps the bar
    // and far icon hidden.
    if (currentFuel <= 0) {
        SetActiveIfChanged(_RootNotFuelIcon.get(), true);
        SetActiveIfChanged(_RootIcon.get(), false);
        SetActiveIfChanged(_RootBar.get(), false);
        if (_HelperTxt) {
            const std::string& hint = HintWhenOutText(language);
            if (_HelperTxt->text != hint) _HelperTxt->text = hint;
        }
        return;
    }
    SetActiveIfChanged(_RootNotFuelIcon.get(), false);
    if (_Distance <= _Radius) {
        // Fuel falling from 37.9 to 37.2 leaves the text as it is, so just the bar moves. A new
        // maximum, level or language also forces a rewrite.
        if (static_cast<int>(Truncate(currentFuel)) != shownFuel_ || maxFuel != shownMax_ ||
            _Level != shownLevel_ || language != shownLanguage_)
            UpdateFuelTexts(language);
        else if (fuelBar)
            fuelBar->SetFillAmount(maxFuel > 0 ? currentFuel / maxFuel : 0.0f);
        SetActiveIfChanged(_RootBar.get(), true);
        SetActiveIfChanged(_RootIcon.get(), false);
    } else {
        SetActiveIfChanged(_RootIcon.get(), true);
        SetActiveIfChanged(_RootBar.get(), false);
    }
}

// ---- report -------------------------------------------------------------------------------------------

void Fireplace::ReportState(ew::Json& out) const {
    out["fuel"] = ew::JsonFloat(currentFuel);
    out["level"] = _Level;
    out["maximum"] = ew::JsonFloat(maxFuel);
    out["radius"] = ew::JsonFloat(_Radius);
    out["burning"] = IsBurning();
}
