/*
 * Owns the platform services of one world and drives them from its frame loop: a BeforeFrame hook
 * ticks the ads SDK and analytics service B. The device starts out in memory, and Open later moves
 * it and the log to a profile.
 */
#include "platform/PlatformService.h"

#include "engine/World.h"
#include "platform/AdsSdk.h"
#include "platform/Analytics.h"
#include "platform/Attribution.h"
#include "platform/Device.h"

namespace platform {

PlatformService::PlatformService(ew::World& world)
    : world_(world),
      device_(std::make_unique<Device>(Device::InMemory())),
      ads_(std::make_unique<AdsSdk>(world.clock())),
      log_(std::make_unique<AnalyticsLog>(world.clock())),
      a_(std::make_unique<AnalyticsServiceA>(*log_)),
      b_(std::make_unique<AnalyticsServiceB>(*log_)),
      attribution_(std::make_unique<Attribution>()) {
    hook_ = world_.AddFrameHook(ew::FramePhase::BeforeFrame, [this] { Tick(); });
}

PlatformService::~PlatformService() {
    // The hook captures this, so it must go before the members it ticks.
    world_.RemoveFrameHook(hook_);
}

void PlatformService::Open(const UserData& data) {
    // Carried over because the new Device replaces the one that held it.
    auto override = device_->reachabilityOverride();
    device_ = std::make_unique<Device>(data);
    device_->SetReachabilityOverride(override);
    log_->Open(data);
    opened_ = true;
}

void PlatformService::Tick() {
    ads_->Tick();
    b_->Tick();
}

}  // namespace platform
