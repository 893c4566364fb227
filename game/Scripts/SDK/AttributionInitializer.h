#pragma once
// AttributionInitializer: starts the install-attribution client and reconnects it whenever the app
// comes back from the background. The key is a setting (empty by default) and is never logged.
// Instance() is the first one created; its object survives scene loads.
#include <string>

#include <engine/Component.h>
#include <engine/World.h>
#include <platform/Attribution.h>

class AttributionInitializer : public ew::Component, public ew::WorldSingleton<AttributionInitializer> {
  public:
    std::string GOOGLEPLAY_KEY;  // key of the Google Play build
    std::string APPSTORE_KEY;    // key of an iOS store build (unused here)
    platform::Attribution::Client* client = nullptr;

    void ConnectAttribution();

    void Awake() override;
    void OnApplicationPause(bool paused) override;
};
