/*
 * Settles store type and tracking consent before connecting, so the connection starts with both in
 * place. AdManager calls it shortly after its own start; each resume runs the whole sequence
 * again.
 */
#include "SDK/AttributionInitializer.h"

#include <platform/PlatformService.h>

void AttributionInitializer::Awake() {
    if (!Instance()) SetInstance(this);
    world().DontDestroyOnLoad(gameObject());
}

void AttributionInitializer::ConnectAttribution() {
    auto& attribution = world().Service<platform::PlatformService>().attribution();
    client = &attribution.GetClient(GOOGLEPLAY_KEY);
    client->SetStoreType(platform::StoreType::GooglePlay);
    // Asked on each connect, so changed consent applies after a resume.
    if (client->ConsentAllowsTracking())
        client->OptIn();
    else
        client->OptOut();
    client->Connect();
}

void AttributionInitializer::OnApplicationPause(bool paused) {
    if (!paused) ConnectAttribution();
}
