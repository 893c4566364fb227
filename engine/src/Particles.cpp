// Particle system play state and the count of particles alive, computed from game time.
#include "engine/Particles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/World.h"

namespace ew {

namespace {
// End time of a looping run. Infinity is later than any clock value, so looping and finite runs
// share the same window arithmetic.
constexpr double kOpen = std::numeric_limits<double>::infinity();
}

double ParticleSystem::Now() const {
    return gameObject() ? world().time.time : 0.0;
}

double ParticleSystem::EmissionEnd() const {
    return looping ? kOpen : playStart_ + std::max(0.0f, duration);
}

// Drops history that can no longer add to the count. With a lifetime of 2 at time 10, a window
// that ended at 7 goes, since its last particle died at 9.
void ParticleSystem::Prune(double now) const {
    double oldest = now - std::max(0.0f, startLifetime);
    std::erase_if(past_, [&](const Window& w) { return w.end < oldest || w.end <= clearedAt_; });
    // The strict comparison keeps a burst emitted at the same clock time as a Clear that came
    // before it.
    std::erase_if(bursts_, [&](const Emitted& b) { return b.time < oldest || b.time < clearedAt_; });
}

void ParticleSystem::Play() {
    if (isEmitting()) return;
    // playing_ stays true after a finite run ends, so its window is saved before playStart_ is
    // overwritten; otherwise its living particles would drop out of the count.
    if (playing_) past_.push_back({playStart_, EmissionEnd()});  // a finished non-looping run
    playing_ = true;
    playStart_ = Now();
}

void ParticleSystem::Stop(bool clear) {
    if (playing_) {
        // The smaller time closes a looping run now and keeps the real end of a finite run that
        // finished earlier.
        past_.push_back({playStart_, std::min(EmissionEnd(), Now())});
        playing_ = false;
    }
    if (clear) Clear();
}

void ParticleSystem::Clear() {
    clearedAt_ = Now();
    past_.clear();
    bursts_.clear();
}

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    double now = Now();
    Prune(now);
    bursts_.push_back({now, count});
    if (pending_.size() >= kMaxPendingBursts) pending_.erase(pending_.begin());
    pending_.push_back({count, gameObject() ? transform().position() : Vector3::zero()});
}

bool ParticleSystem::isEmitting() const {
    return playing_ && Now() < EmissionEnd();
}

bool ParticleSystem::isPlaying() const {
    if (!playing_) return false;
    return isEmitting() || IsAlive();
}

int ParticleSystem::particleCount() const {
    double now = Now();
    Prune(now);
    double life = std::max(0.0f, startLifetime);
    double from = std::max(now - life, clearedAt_);
    // Particles of continuous emission born in (from, now] are alive.
    auto born = [&](double start, double end) {
        // Clips the window to birth times still alive: rate 10, lifetime 2, time 5 and window 0 to
        // 4 leave 3 to 4, so 10 particles.
        double a = std::max(start, from), b = std::min(end, now);
        return b > a ? (b - a) * std::max(0.0f, emissionRate) : 0.0;
    };
    double alive = 0;
    for (auto& w : past_) alive += born(w.start, w.end);
    if (playing_) alive += born(playStart_, EmissionEnd());
    for (auto& b : bursts_)
        if (b.time >= from && now - b.time < life) alive += b.count;
    // The small offset keeps a rounding result such as 2.9999999 from being floored to 2.
    long n = static_cast<long>(std::floor(alive + 1e-6));
    return static_cast<int>(std::min<long>(n, std::max(0, maxParticles)));
}

std::vector<ParticleSystem::Burst> ParticleSystem::TakePendingBursts() {
    std::vector<Burst> out;
    out.swap(pending_);
    return out;
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    Stop(true);
}

}  // namespace ew
