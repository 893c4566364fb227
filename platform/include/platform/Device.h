#pragma once
// Device: the device's unique identifier and its internet reachability, for one world.
//
//   platform::Device device(userData);          // or world.Service<platform::PlatformService>().device()
//   device.UniqueIdentifier()                   // "3f2a…" (32 lowercase hex digits), same on every run
//   device.IsInternetReachable()                // a non-loopback interface is up, or the override
//   device.SetReachabilityOverride(false)       // airplane mode for tests and the runner
//   device.SetReachabilityOverride(std::nullopt)// back to the real interfaces
//
// Identifier: 128 random bits from the kernel, written once as hex to <profile>/device-id (mode 0600)
// and read back on later runs, so each profile is one "device". Two Device objects on the same profile
// share it (the first to write wins; the file is created atomically). A file that does not hold exactly
// 32 hex digits is replaced by a fresh identifier (logged as a warning). When the profile directory
// cannot be used, or for Device::InMemory(), the identifier lives only as long as the object.
//
// Not a global: each world (peer) owns its own Device, so tests can hold several peers with different
// profiles in one process.
#include <optional>
#include <string>

#include "platform/UserData.h"

namespace platform {

class Device {
  public:
    explicit Device(const UserData& data);
    // A device without files: a fresh identifier per object.
    static Device InMemory();

    const std::string& UniqueIdentifier() const { return id_; }
    // Whether the identifier is stored in the profile (false: in memory only).
    bool identifierPersistent() const { return persistent_; }

    // The override when set, else InterfacesReachable().
    bool IsInternetReachable() const;
    void SetReachabilityOverride(std::optional<bool> reachable) { override_ = reachable; }
    std::optional<bool> reachabilityOverride() const { return override_; }

    // True when an interface other than loopback is up and running with an IPv4 or IPv6 address.
    static bool InterfacesReachable();
    // 32 lowercase hex digits from 128 random bits.
    static std::string NewIdentifier();
    static bool IsValidIdentifier(const std::string& text);

  private:
    Device() = default;
    std::string id_;
    bool persistent_ = false;
    std::optional<bool> override_;
};

}  // namespace platform
