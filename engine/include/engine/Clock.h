#pragma once
// Sources of time. A world reads its frame times from a Clock: the real monotonic clock in the game, or a
// VirtualClock that tests and the headless runner advance by hand, so that runs are fast and repeatable.
#include <chrono>

namespace ew {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since some fixed start; never goes backwards.
    virtual double Now() const = 0;
};

class RealClock final : public Clock {
  public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

class VirtualClock final : public Clock {
  public:
    double Now() const override { return now_; }
    void Advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }
    void Set(double seconds) {
        if (seconds > now_) now_ = seconds;
    }

  private:
    double now_ = 0.0;
};

}  // namespace ew
