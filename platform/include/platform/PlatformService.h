#pragma once
// PlatformService: the platform stand-ins of one world, as a world service.
//
//   auto& p = world.Service<platform::PlatformService>();
//   p.Open(userData);                 // the app / runner: device id and analytics log in the profile
//   p.device().UniqueIdentifier();
//   p.ads().Build(); p.ads().IsRewardedReady(); …
//   p.analyticsA().LogEvent(...); p.analyticsB().LogEvent(...);
//   p.attribution().GetClient(key);
//
// Until Open, everything lives in memory (a fresh device id, analytics kept only in entries()), so
// tests need not touch the disk. Open replaces the device (keeping its reachability override) and
// points the analytics log at the profile's file (entries recorded before stay in memory only); the
// ads, attribution and dependency-check state carry on.
// The ads run on the world's clock (real time; unaffected by the time scale). The service ticks the
// ads SDK and the second analytics service at the start of every frame of its world, so their events
// and callbacks arrive on the main thread before the components update.
// The default ad plan is interactive; tests and the runner set another with ads().SetPlan.
#include <memory>

namespace ew {
class World;
}

namespace platform {

class AdsSdk;
class AnalyticsLog;
class AnalyticsServiceA;
class AnalyticsServiceB;
class Attribution;
class Device;
class UserData;

class PlatformService {
  public:
    explicit PlatformService(ew::World& world);
    ~PlatformService();
    PlatformService(const PlatformService&) = delete;
    PlatformService& operator=(const PlatformService&) = delete;

    void Open(const UserData& data);
    bool opened() const { return opened_; }

    Device& device() { return *device_; }
    AdsSdk& ads() { return *ads_; }
    AnalyticsLog& analyticsLog() { return *log_; }
    AnalyticsServiceA& analyticsA() { return *a_; }
    AnalyticsServiceB& analyticsB() { return *b_; }
    Attribution& attribution() { return *attribution_; }

    // What the frame hook does; exposed for drivers that step the stand-ins without a world frame.
    void Tick();

  private:
    ew::World& world_;
    int hook_ = 0;
    bool opened_ = false;
    std::unique_ptr<Device> device_;
    std::unique_ptr<AdsSdk> ads_;
    std::unique_ptr<AnalyticsLog> log_;
    std::unique_ptr<AnalyticsServiceA> a_;
    std::unique_ptr<AnalyticsServiceB> b_;
    std::unique_ptr<Attribution> attribution_;
};

}  // namespace platform
