// Audio state: the listener's clock and one-shot queue, and the sources' playback positions.
#include "engine/Audio.h"

#include <algorithm>
#include <cmath>

#include "engine/World.h"

namespace ew {

AudioListener::AudioListener(World& world) : world_(world) {
    // The hook captures this, so it must not outlive the listener; the destructor removes it.
    // While pause is set the clock stands still, and with it the position of each source that
    // measures against it.
    hook_ = world.AddFrameHook(FramePhase::BeforeFrame, [this] {
        if (!pause) clock_ += world_.time.deltaTime;
    });
}

AudioListener::~AudioListener() {
    world_.RemoveFrameHook(hook_);
}

AudioListener& AudioListener::Of(World& world) {
    return world.Service<AudioListener>();
}

void AudioListener::Enqueue(OneShot shot) {
    // Shots requested during a pause are dropped, not kept for later.
    if (pause || !shot.clip) return;
    // A full queue gives up its oldest shot to make room for the new one.
    if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
    pending_.push_back(std::move(shot));
}

void AudioListener::PlayClipAtPoint(AudioClipPtr clip, Vector3 position, float vol) {
    OneShot s;
    s.clip = std::move(clip);
    s.volume = vol;
    s.spatialBlend = 1;
    s.position = position;
    Enqueue(std::move(s));
}

// Swapping leaves pending_ empty, so each shot is handed out once.
std::vector<OneShot> AudioListener::TakePendingOneShots() {
    std::vector<OneShot> out;
    out.swap(pending_);
    return out;
}

// --- AudioSource -----------------------------------------------------------------------------------

void AudioSource::Play() {
    // Play on a source that is already playing or paused starts it again from zero.
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    startClock_ = AudioListener::Of(world()).clock();
    ++playCount_;
}

void AudioSource::PlayOneShot(AudioClipPtr oneShot, float volumeScale) {
    if (!oneShot || !gameObject()) return;
    OneShot s;
    s.clip = std::move(oneShot);
    // Volume, pitch and position are copied at this moment; later changes to the source do not
    // reach a queued shot.
    s.volume = mute ? 0.0f : volume * volumeScale;
    s.pitch = pitch;
    s.spatialBlend = spatialBlend;
    s.position = transform().position();
    s.sourceId = instanceId();
    AudioListener::Of(world()).Enqueue(std::move(s));
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
}

void AudioSource::Pause() {
    // Also stops a second Pause from overwriting pausedAt_, which would move the held position.
    if (!isPlaying()) return;
    paused_ = true;
    pausedAt_ = AudioListener::Of(world()).clock();
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    // Moves the start forward by the length of the pause. Start 10, paused at 12, resumed at 15
    // gives start 13, so 2 seconds have still elapsed.
    startClock_ += AudioListener::Of(world()).clock() - pausedAt_;
}

double AudioSource::Elapsed() const {
    auto* listener = world().FindService<AudioListener>();
    double now = paused_ ? pausedAt_ : (listener ? listener->clock() : startClock_);
    return (now - startClock_) * std::fabs(pitch);
}

bool AudioSource::isPlaying() const {
    if (!playing_ || paused_ || !clip) return false;
    // playing_ stays true when a clip runs out; the end is worked out here from the elapsed time.
    return loop || Elapsed() < clip->length;
}

float AudioSource::time() const {
    if (!playing_ || !clip) return 0;
    double e = Elapsed();
    // Wraps into the clip: 5 seconds into a 2 second loop gives 1. The length check avoids fmod by
    // zero, which yields NaN.
    if (loop && clip->length > 0) return static_cast<float>(std::fmod(e, static_cast<double>(clip->length)));
    return static_cast<float>(std::min<double>(e, clip->length));
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace ew
