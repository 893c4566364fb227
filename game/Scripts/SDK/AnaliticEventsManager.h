#pragma once
// AnaliticEventsManager: the one place that knows the analytics events. Every event goes to both
// analytics services under the same name — to the first as a parameter map (followed by a flush), to the
// second as a list of named parameters — and is written to the log as
// "<color=green>Event:</color> " + its text. Instance() is the first one created; later ones do not
// replace it. Its object survives scene loads.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <engine/Component.h>
#include <engine/World.h>
#include <platform/Analytics.h>

class AnaliticEventsManager : public ew::Component, public ew::WorldSingleton<AnaliticEventsManager> {
  public:
    static constexpr const char* LOG_PREFIX = "<color=green>Event:</color> ";
    static constexpr float INIT_DELAY = 0.5f;

    // The second service's application object, once its dependencies are confirmed.
    const platform::AnalyticsServiceB::App* app = nullptr;

    void StartGame();
    void GameMode(const std::string& name);
    void Day(const std::string& day);
    void Craft(const std::string& obj);
    void FireLevelUP(const std::string& obj);
    void Skin(const std::string& name);
    void Death();
    void CutdownTree();
    void TakeFirewood();
    void PutLogsFire();
    void PutLogsWorkbench();
    void AteFriedMeat();
    void AteBerry();
    void OpenWorkbench();
    void StartRewarded(const std::string& placement);
    void NotLoadRewarded(const std::string& placement);
    void CompletedRewarded(const std::string& placement);

    void Init();

    void Awake() override;
    void Start() override;

  private:
    using MapParams = std::map<std::string, std::string>;
    void Report(const std::string& name, const MapParams& first, const platform::AnalyticsParams& second,
                const std::string& logText);
    void Report(const std::string& name, const std::string& key, const std::string& value,
                const std::string& logText);
    ew::Routine InitLater();
    bool crashReportingSet_ = false;
};
