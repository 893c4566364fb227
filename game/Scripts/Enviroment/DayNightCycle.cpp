/*
 * Drives a world clock and derives sun, fog, ambience, day count and rain from it. The master's
 * Update advances `timeOfDay`, counts days and sends the state; on other peers ApplySyncedState
 * writes the same fields and rebuilds light, label and sound from them. SunAngle and NightFactor
 * turn time into light values without touching state. A state that arrives before Start takes
 * precedence over the starting values, and `gameEnded` stops both the clock and the rain loop.
 */
#include "Enviroment/DayNightCycle.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <engine/Json.h>
#include <engine/Log.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Managers/Languages.h"
#include "Managers/RoomManager.h"
#include "Managers/SettingManager.h"
#include "Player/PlayerCanvas.h"
#include "SDK/AnaliticEventsManager.h"
#include "Save/WorldSaveManager.h"

namespace {
const std::array<std::string, kLanguageCount> kDayPrefix{
    "DAY : ", "ДЕНЬ : ", "TAG : ", "JOUR : ", "DÍA : ", "DIA : "};
}  // namespace

// ---- pure parts --------------------------------------------------------------------------------------

float DayNightCycle::SunAngle(float t, float dayLen, float nightLen) {
    // Each part of the cycle spans 180 degrees whatever its length. With 300 s of day and 200 s of
    // night, t = 150 gives p = 0.5 and an angle of 90, and t = 400 gives p = 0.5 on base 180, so
    // 270.
    float p, base;
    if (t < dayLen) {
        p = dayLen > 0 ? t / dayLen : 1.0f;
        base = 0;
    } else {
        // A part without length counts as finished instead of dividing by zero.
        p = nightLen > 0 ? (t - dayLen) / nightLen : 1.0f;
        base = 180;
    }
    if (!(p >= 0)) return base;  // negative (or not a number)
    return base + 180.0f * std::min(p, 1.0f);
}

// `d` is how far the sun points down: 1 gives 0 (full day), 0.25 gives 0.75, and 0 or less gives
// 1. The negated test sends a NaN to full night as well.
float DayNightCycle::NightFactor(float d) {
    if (!(d >= 0)) return 1;
    return ew::Mathf::Clamp01(1.0f - std::min(d, 1.0f));
}

const std::string& DayNightCycle::DayPrefix(int language) {
    // The function returns a reference, so the text for an unknown language has to outlive the
    // call.
    static const std::string empty;
    return language >= 0 && language < kLanguageCount ? kDayPrefix[static_cast<size_t>(language)] : empty;
}

float DayNightCycle::TotalDuration() const {
    float total = dayLength + nightLength;
    // The floor of 1 keeps the cycle length positive for WrapTime and for the wrap in Update.
    return total >= 1 ? total : 1.0f;
}

float DayNightCycle::WrapTime(float t) const {
    const float total = TotalDuration();
    // An infinite or NaN time cannot be wrapped and restarts the cycle. With a total of 500, a
    // time of 620 wraps to 120.
    if (!std::isfinite(t)) return 0;
    float w = ew::Mathf::Repeat(t, total);
    if (w >= total) w = 0;  // Repeat may land on the length itself
    return std::clamp(w, 0.0f, total);
}

// ---- helpers -----------------------------------------------------------------------------------------

net::NetworkedObject* DayNightCycle::View() const {
    return GetComponent<net::NetworkedObject>();
}

// Callers test this before sending; for ambience and victory they run the effect locally when it
// is false.
bool DayNightCycle::Ready() const {
    auto* view = View();
    return view && view->viewId() != 0 && net::Network::Of(world()).InRoom();
}

bool DayNightCycle::IsMaster() const {
    return net::Network::Of(world()).IsMasterClient();
}

// ---- lifecycle ---------------------------------------------------------------------------------------

void DayNightCycle::Awake() {
    SetInstance(this);
    // Needed before Start as well, because ApplySyncedState can run earlier and compares against
    // it. A day length of 300 puts dawn at 75.
    dawnTime = dayLength * 0.25f;
    if (auto* view = View()) {
        view->RegisterRpc<float, bool, int>(
            "SyncState", net::RpcSender::Master,
            [this](float t, bool rain, int day) { ApplySyncedState(t, rain, day); });
        view->RegisterRpc<bool>("PlayAmbienceRPC", net::RpcSender::Master,
                                [this](bool night) { PlayAmbience(night); });
        view->RegisterRpc<>("ShowVictory", net::RpcSender::Master, [this] { ShowVictory(); });
        view->RegisterRpc<int>("SetNightMultiplier", net::RpcSender::Master,
                               [this](int m) { SetNightMultiplier(m); });
        view->RegisterRpc<bool>("PlayRainSoundRPC", net::RpcSender::Master,
                                [this](bool on) { PlayRainSound(on); });
    }
    // Each of these carries a whole state; a late joiner needs only the newest one.
    auto& client = net::Network::Of(world()).client();
    for (const char* name : {"SyncState", "PlayAmbienceRPC", "SetNightMultiplier"})
        client.MarkLatestOnly(name);
}

void DayNightCycle::Start() {
    _SettingManager = SettingManager::Instance();
    dawnTime = dayLength * 0.25f;
    // A state that arrived from the master before this first frame (a late joiner's replay) stands.
    if (!syncedBeforeStart_) {
        timeOfDay = WrapTime(startTime01 * TotalDuration());
        // A start past dawn is marked as counted, or the first Update would add a day at once.
        dayCounted = timeOfDay >= dawnTime;
    }
    ApplyClockState();
    if (!syncedBeforeStart_) {
        // A restored solo world takes its saved day; online every game starts on day 1.
        auto* save = world().Instance<WorldSaveManager>();
        if (net::Network::Of(world()).OfflineMode())
            currentDay = save && save->_IsLoadedSave ? save->LoadDay() : std::max(currentDay, 1);
        else
            currentDay = 1;
    }
    UpdateDayLabel();
    // Has to follow ApplyClockState, which sets the `isNight` that picks the clip.
    EnsureAmbience();
    started_ = true;
}

void DayNightCycle::Update() {
    // Other peers do not advance the time themselves; theirs moves with each received state.
    if (IsMaster() && !gameEnded) {
        timeOfDay += time().deltaTime;
        if (timeOfDay >= TotalDuration()) {
            // The wrap restarts the cycle and re-arms the dawn; the day number changes at dawn,
            // not here.
            timeOfDay = 0;
            dayCounted = false;
            // A dawn at 0 coincides with the wrap, so the day is counted in the same frame.
            if (dawnTime <= 0) {
                AdvanceDay();
                dayCounted = true;
                OnDayStarted.Invoke();
            }
        } else if (!dayCounted && timeOfDay >= dawnTime) {
            // Reached once per cycle: with dawn at 75 the first frame at or past 75 counts the
            // day, and `dayCounted` holds back the later ones.
            AdvanceDay();
            dayCounted = true;
            OnDayStarted.Invoke();
        }
        RecomputeNightRunning();
        UpdateDayLabel();
        ApplyLighting();
        // A master that took over while it rained has no end of the rain scheduled: it schedules one.
        if (isRaining && !stopRain_.running() && !gameEnded)
            stopRain_ = StartRoutine(StopRainLater(rainDuration));
        // Sent in the frame of the victory too, so every peer shows the final day.
        SendState();
    }
    // Runs on every peer, because the rain effect is a local object that follows the local player.
    FollowRainFX();
}

// ---- days ----------------------------------------------------------------------------------------------

void DayNightCycle::AdvanceDay() {
    // The 64-bit sum cannot overflow before it is capped. On day 9 of 10 with a multiplier of 2,
    // next is 11, the day becomes 10 and the game ends.
    int64_t next = static_cast<int64_t>(currentDay) + nightMultiplier;
    currentDay = static_cast<int>(std::min<int64_t>(next, maxDays));
    if (currentDay >= maxDays) {
        currentDay = maxDays;
        EndGame();
    }
    UpdateDayLabel();
    if (auto* analytics = AnaliticEventsManager::Instance()) analytics->Day(std::to_string(currentDay));
}

void DayNightCycle::SetNightMultiplier(int multiplier) {
    // At least 1, so that each dawn moves the day count forward.
    nightMultiplier = std::max(multiplier, 1);
}

void DayNightCycle::UpdateDayLabel() {
    if (!_SettingManager) {
        _SettingManager = SettingManager::Instance();
        return;
    }
    if (!dayUIText) return;
    const int language = _SettingManager->_Language;
    // The master calls this every frame; the text is rebuilt only when the day or the language
    // differs from what is shown.
    if (currentDay == shownDay_ && language == shownLanguage_) return;
    char buf[64];
    const std::string& prefix = DayPrefix(language);
    // The prefix is cut to 48 of the 64 bytes, leaving 16 for the space and the number; a 32-bit
    // int takes at most 11 characters.
    char* p = std::copy_n(prefix.data(), std::min(prefix.size(), sizeof buf - 16), buf);
    *p++ = ' ';
    p = std::to_chars(p, buf + sizeof buf, currentDay).ptr;
    dayUIText->text.assign(buf, p);
    shownDay_ = currentDay;
    shownLanguage_ = language;
}

// ---- light -----------------------------------------------------------------------------------------------

float DayNightCycle::SunDot() const {
    if (auto* sun = _DirectionalLight.get())
        return ew::Vector3::Dot(sun->transform().forward(), ew::Vector3::down());
    // Without a sun the computed one stands in: d = -cos(a).
    return -std::cos(SunAngle(timeOfDay, dayLength, nightLength) * ew::Mathf::Deg2Rad);
}

void DayNightCycle::RecomputeNightInitial() {
    // Decides by the sign alone, since a clock that was just set has no earlier state worth
    // keeping.
    isNight = SunDot() <= 0;
}

// Inside the band of NIGHT_BAND either side of zero the previous `isNight` stands, so a sun near
// the horizon does not flip it back and forth.
void DayNightCycle::RecomputeNightRunning() {
    const float d = SunDot();
    auto sendAmbience = [this](bool night) {
        if (Ready())
            View()->Rpc("PlayAmbienceRPC", net::Target::ToAllBuffered, night);
        else
            PlayAmbience(night);
    };
    if (isNight) {
        // PlayAmbience updates `_ActiveDayAmbient`, so the call is repeated only until that flag
        // agrees with `isNight`. A flip made further down is therefore heard from the next pass
        // on.
        if (_ActiveDayAmbient) sendAmbience(true);
        if (d > NIGHT_BAND) {
            isNight = false;
            OnDayStarted.Invoke();
        }
    } else {
        if (!_ActiveDayAmbient) sendAmbience(false);
        if (d < -NIGHT_BAND) {
            isNight = true;
            OnNightStarted.Invoke();
        }
    }
}

void DayNightCycle::ApplyLighting() {
    const float a = SunAngle(timeOfDay, dayLength, nightLength);
    // The pitch of a - 90 makes the downward part -cos(a): -1 at 0 degrees, 0 at 90, 1 at 180 and
    // 0 again at 270. The sun is thus highest where the day length ends and the night length
    // begins.
    const ew::Quaternion rotation = ew::Quaternion::Euler(a - 90.0f, 170.0f, 0.0f);
    if (auto* sun = _DirectionalLight.get()) sun->transform().SetRotation(rotation);
    // Taken from the computed rotation, so fog and ambient light follow the clock even without a
    // sun object.
    const float d = ew::Vector3::Dot(rotation * ew::Vector3::forward(), ew::Vector3::down());
    const float n = NightFactor(d);
    auto& rs = ew::RenderSettings::Of(world());
    // Linear blends in which n = 0 is the day value and n = 1 the night value; densities of 0.01
    // and 0.03 give 0.02 at n = 0.5.
    rs.fogColor = dayFogColor + (nightFogColor - dayFogColor) * n;
    rs.fogDensity = dayFogDensity + (nightFogDensity - dayFogDensity) * n;
    rs.ambientIntensity = dayAmbientIntensity + (nightAmbientIntensity - dayAmbientIntensity) * n;
}

// ---- ambience --------------------------------------------------------------------------------------------

void DayNightCycle::PlayAmbience(bool night) {
    // Set even without an audio source, because RecomputeNightRunning keeps sending until this
    // flag matches.
    _ActiveDayAmbient = !night;
    if (auto* src = ambienceSource.get()) {
        src->clip = night ? nightAmbience : dayAmbience;
        src->Play();
    }
}

void DayNightCycle::EnsureAmbience() {
    auto* src = ambienceSource.get();
    if (!src) return;
    const ew::AudioClipPtr& wanted = isNight ? nightAmbience : dayAmbience;
    // Runs with each received state, so a clip that is already playing must not be started over.
    if (src->clip != wanted || !src->isPlaying()) PlayAmbience(isNight);
}

void DayNightCycle::DisableSound(bool off) {
    if (ambienceSource) ambienceSource->mute = off;
    if (rainSource) rainSource->mute = off;
}

// ---- sync ------------------------------------------------------------------------------------------------

void DayNightCycle::SendState() {
    // An offline room holds only this player and nobody can join it: there is nobody to tell.
    if (Ready() && !net::Network::Of(world()).OfflineMode())
        View()->Rpc("SyncState", net::Target::ToOthersBuffered, timeOfDay, isRaining, currentDay);
}

void DayNightCycle::ApplySyncedState(float t, bool rain, int day) {
    // The master owns the clock and ignores states, including its predecessor's that arrive after
    // it took over.
    if (IsMaster() || !std::isfinite(t)) return;
    if (!started_) syncedBeforeStart_ = true;
    isRaining = rain;
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires.
    currentDay = std::clamp(day, 1, std::max(maxDays, 1));
    timeOfDay = WrapTime(t);
    // Kept current so that a peer that becomes master does not count the same dawn twice.
    dayCounted = dawnTime <= timeOfDay;
    ApplyClockState();
    UpdateDayLabel();
    EnsureAmbience();
    PlayRainSound(isRaining);
}

// ---- rain ------------------------------------------------------------------------------------------------

void DayNightCycle::SetLocalPlayer(ew::Transform* player) {
    // The rain loop begins with the master's first local player; setting a player again while it
    // runs does not add a second one.
    if (IsMaster() && !rainLoop_.running()) rainLoop_ = StartRoutine(RainLoop());
    localPlayer = player;
    // Rain that began before there was a player had nothing to attach its effect to, so it is
    // shown now.
    if (isRaining) ShowRainFX();
}

ew::Routine DayNightCycle::RainLoop() {
    co_await ew::WaitSeconds(RAIN_FIRST_CHECK);
    while (true) {
        if (gameEnded) co_return;
        RainCheck();
        co_await ew::WaitSeconds(RAIN_CHECK_INTERVAL);
    }
}

void DayNightCycle::RainCheck() {
    if (!IsMaster() || isRaining) return;
    // With a `rainChance` of 0.3 a draw of 0.12 starts the rain and one of 0.5 does not.
    if (world().random.value() < rainChance) StartRain();
}

void DayNightCycle::StartRain() {
    if (PlayerCanvas* hud = _PlayerCanvas.get()) hud->RainHelperActive();
    isRaining = true;
    ShowRainFX();
    OnRainStarted.Invoke();
    PlayRainSound(true);
    SendState();
    // Update looks at this handle to tell whether an end of the rain is already scheduled.
    stopRain_ = StartRoutine(StopRainLater(rainDuration));
}

ew::Routine DayNightCycle::StopRainLater(float seconds) {
    co_await ew::WaitSeconds(seconds);
    StopRain();
}

void DayNightCycle::StopRain() {
    // The end of the rain is the master's to decide: a peer that handed the role over meanwhile leaves
    // it to the new master, which schedules its own end (see Update).
    if (!IsMaster() || !isRaining) return;
    isRaining = false;
    HideRainFX();
    OnRainStopped.Invoke();
    PlayRainSound(false);
    SendState();
}

void DayNightCycle::PlayRainSound(bool on) {
    auto* src = rainSource.get();
    if (!src) return;
    if (on) {
        // Received states call this repeatedly while it rains; returning here keeps the loop from
        // restarting.
        if (src->isPlaying() && src->clip == rainLoop) return;
        src->clip = rainLoop;
        src->loop = true;
        src->Play();
    } else if (src->isPlaying()) {
        src->Stop();
    }
}

void DayNightCycle::ApplyClockState() {
    RecomputeNightInitial();
    ApplyLighting();
    if (isRaining)
        ShowRainFX();
    else
        HideRainFX();
}

void DayNightCycle::ShowRainFX() {
    // The effect is created once and afterwards only switched on and off.
    if (auto* fx = localRainFX.get()) {
        if (!fx->activeSelf()) fx->SetActive(true);
        return;
    }
    auto* player = localPlayer.get();
    if (!player || rainFollowTemplate.empty() || !world().HasTemplate(rainFollowTemplate)) return;
    auto* fx = world().Instantiate(rainFollowTemplate, player->position() + ew::Vector3(0, rainYOffset, 0));
    if (!fx) return;
    fx->SetActive(true);
    localRainFX = fx;
}

void DayNightCycle::HideRainFX() {
    if (auto* fx = localRainFX.get(); fx && fx->activeSelf()) fx->SetActive(false);
}

void DayNightCycle::FollowRainFX() {
    auto* fx = localRainFX.get();
    auto* player = localPlayer.get();
    if (!isRaining || !fx || !player) return;
    const ew::Vector3 target = player->position() + ew::Vector3(0, rainYOffset, 0);
    // The share of the remaining distance covered this frame: 0.02 s at a `followLerp` of 5 closes
    // a tenth of it. The clamp prevents overshooting after a long frame.
    const float k = ew::Mathf::Clamp01(time().deltaTime * followLerp);
    fx->transform().SetPosition(ew::Vector3::Lerp(fx->transform().position(), target, k));
}

// ---- victory ---------------------------------------------------------------------------------------------

void DayNightCycle::EndGame() {
    if (gameEnded) return;
    // Set before the call goes out, so a second EndGame returns early and sends nothing.
    gameEnded = true;
    if (Ready())
        View()->Rpc("ShowVictory", net::Target::ToAll);
    else
        ShowVictory();
}

void DayNightCycle::ShowVictory() {
    // Every peer's clock stops with the victory, not only the master's.
    gameEnded = true;
    if (auto* settings = SettingManager::Instance()) settings->Win(true);
    // A repeated victory call does not start a second countdown.
    if (!returnToMenu_.running()) returnToMenu_ = StartRoutine(ReturnToMenu());
}

ew::Routine DayNightCycle::ReturnToMenu() {
    co_await ew::WaitSeconds(VICTORY_RETURN_DELAY);
    // The room manager's leave routine leaves the room, switches a solo game's offline mode off and
    // reconnects, so the menu comes back with a live lobby. It runs on the room manager, which survives
    // the scene change that ends this clock.
    if (auto* rooms = RoomManager::Instance()) {
        rooms->StartRoutine(rooms->LeaveRoutine());
        co_return;
    }
    // Without a room manager this routine leaves the room and loads the menu itself.
    auto& network = net::Network::Of(world());
    if (network.InRoom()) network.client().LeaveRoom();
    world().LoadScene("MainMenu");
}

// ---- report ----------------------------------------------------------------------------------------------

void DayNightCycle::ReportState(ew::Json& out) const {
    out["timeOfDay"] = ew::JsonFloat(timeOfDay);
    out["day"] = currentDay;
    out["night"] = isNight;
    out["rain"] = isRaining;
    out["multiplier"] = nightMultiplier;
    out["ended"] = gameEnded;
}
