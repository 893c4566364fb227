/*
 * Gives gameplay and ad code one short call per analytics event and brings up the second service
 * and crash reporting. Each event method only fixes the event's name, parameters and log text,
 * then hands them to Report, where both services and the log are reached. Start checks the second
 * service's dependencies at once and InitLater repeats the check after a delay; either success
 * fills `app`. Report does not wait for those checks, so an event raised early is passed on
 * straight away.
 */
#include "SDK/AnaliticEventsManager.h"

#include <engine/Log.h>
#include <engine/Ref.h>
#include <platform/CrashReporter.h>
#include <platform/PlatformService.h>

namespace {
platform::PlatformService& PlatformOf(ew::World& world) {
    return world.Service<platform::PlatformService>();
}

void LogDependencyFailure(platform::DependencyStatus status) {
    ew::Log::Error(std::string("Could not resolve all analytics dependencies: ") +
                   platform::DependencyStatusName(status));
}
}  // namespace

void AnaliticEventsManager::Awake() {
    // A copy built later with its scene does not take over, so callers keep reaching the same
    // object through Instance().
    if (!Instance()) SetInstance(this);
    world().DontDestroyOnLoad(gameObject());
}

void AnaliticEventsManager::Start() {
    // The check completes on a later frame; the component may be gone by then.
    ew::Ref<AnaliticEventsManager> self(this);
    PlatformOf(world()).analyticsB().CheckAndFixDependencies([self](platform::DependencyStatus status) {
        AnaliticEventsManager* me = self.get();
        if (!me) return;
        // With any other status the failure is logged, and `app` and the crash reporter stay as
        // they were.
        if (status != platform::DependencyStatus::Available) {
            LogDependencyFailure(status);
            return;
        }
        // The world is reached through `me`, because the callback holds only the weak handle and
        // must not use `this`.
        me->app = PlatformOf(me->world()).analyticsB().DefaultApp();
        platform::CrashReporter::SetReportUncaughtAsFatal(true);
        me->crashReportingSet_ = true;
    });
    // Runs beside the check above and does not wait for its answer, so the two callbacks may
    // finish in either order.
    StartRoutine(InitLater());
}

ew::Routine AnaliticEventsManager::InitLater() {
    co_await ew::WaitSeconds(INIT_DELAY);
    Init();
}

// Same check as in Start, but it only sets `app`; crash reporting is switched on by Start's
// callback alone. Calling it again just repeats the check and the assignment.
void AnaliticEventsManager::Init() {
    ew::Ref<AnaliticEventsManager> self(this);
    PlatformOf(world()).analyticsB().CheckAndFixDependencies([self](platform::DependencyStatus status) {
        AnaliticEventsManager* me = self.get();
        if (!me) return;
        if (status != platform::DependencyStatus::Available) {
            LogDependencyFailure(status);
            return;
        }
        me->app = PlatformOf(me->world()).analyticsB().DefaultApp();
    });
}

// The parameters come in twice because the services take different types and, for Skin, different
// keys.
void AnaliticEventsManager::Report(const std::string& name, const MapParams& first,
                                   const platform::AnalyticsParams& second, const std::string& logText) {
    auto& platform = PlatformOf(world());
    platform.analyticsA().LogEvent(name, first);
    platform.analyticsA().Flush();
    platform.analyticsB().LogEvent(name, second);
    ew::Log::Info(std::string(LOG_PREFIX) + logText);
}

// Shorthand for events with one parameter whose key is the same in both services. Day("3") sends
// "survival_day" with day=3 to each and logs "Survival Day: 3" after the prefix.
void AnaliticEventsManager::Report(const std::string& name, const std::string& key, const std::string& value,
                                   const std::string& logText) {
    Report(name, MapParams{{key, value}}, platform::AnalyticsParams{{key, value}}, logText);
}

void AnaliticEventsManager::StartGame() {
    Report("start_game", MapParams{}, platform::AnalyticsParams{}, "Start Game");
}
void AnaliticEventsManager::GameMode(const std::string& name) {
    Report("GameMode", "mode", name, "GameMode: " + name);
}
void AnaliticEventsManager::Day(const std::string& day) {
    Report("survival_day", "day", day, "Survival Day: " + day);
}
void AnaliticEventsManager::Craft(const std::string& obj) {
    Report("craft", "name", obj, "Craft: " + obj);
}
void AnaliticEventsManager::FireLevelUP(const std::string& obj) {
    Report("fire_levelup", "level", obj, "Fire LevelUp: " + obj);
}
void AnaliticEventsManager::Skin(const std::string& name) {
    // Uses the long form because the first service gets the key "_name" and the second "name"; the
    // shorthand would change one of them.
    Report("skin", MapParams{{"_name", name}}, platform::AnalyticsParams{{"name", name}}, "Skins: " + name);
}
void AnaliticEventsManager::Death() {
    Report("death", MapParams{}, platform::AnalyticsParams{}, "Death");
}
void AnaliticEventsManager::CutdownTree() {
    Report("cutdown_tree", MapParams{}, platform::AnalyticsParams{}, "CutdownTree");
}
void AnaliticEventsManager::TakeFirewood() {
    Report("take_firewood", MapParams{}, platform::AnalyticsParams{}, "TakeFirewood");
}
void AnaliticEventsManager::PutLogsFire() {
    Report("put_logs_fire", MapParams{}, platform::AnalyticsParams{}, "PutLogsFire");
}
void AnaliticEventsManager::PutLogsWorkbench() {
    Report("put_logs_workbench", MapParams{}, platform::AnalyticsParams{}, "PutLogsWorkbench");
}
void AnaliticEventsManager::AteFriedMeat() {
    Report("ate_fried_meat", MapParams{}, platform::AnalyticsParams{}, "AteFriedMeat");
}
void AnaliticEventsManager::AteBerry() {
    Report("ate_berry", MapParams{}, platform::AnalyticsParams{}, "AteBerry");
}
void AnaliticEventsManager::OpenWorkbench() {
    Report("open_workbench", MapParams{}, platform::AnalyticsParams{}, "OpenWorkbench");
}
// AdManager sends this once an ad is ready but before it takes the room's ad token, so a start can
// go without a completed event.
void AnaliticEventsManager::StartRewarded(const std::string& placement) {
    Report("rv_start", "placement", placement, "StartRewarded:  placement " + placement);
}
void AnaliticEventsManager::NotLoadRewarded(const std::string& placement) {
    Report("rv_not_load", "placement", placement, "Not Load Rewarded:  placement " + placement);
}
// The placement is the one AdManager stored with the request, so it matches the start event of the
// same ad.
void AnaliticEventsManager::CompletedRewarded(const std::string& placement) {
    Report("rv_completed", "placement", placement, "CompletedRewarded:  placement " + placement);
}
