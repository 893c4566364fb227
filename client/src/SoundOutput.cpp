/*
 * Plays the audio state of a World on a SoundBackend. Each Sync copies the listener and every
 * AudioSource to the device, starting or stopping a voice only where the model and the remembered
 * SourceVoice differ, then frees the voices of vanished sources and plays the pending one-shots.
 * Each source keeps a voice of its own, while one-shots share a pool of at most kMaxOneShots. Both
 * take their sound data from one cache of synthesized buffers.
 */
#include "client/SoundOutput.h"

#include <algorithm>
#include <cmath>

#include "client/AudioSynth.h"
#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

namespace ew::client {

namespace {
// Mirrors z to switch handedness: (1, 2, 3) becomes (1, 2, -3). Positions and directions must both
// pass through here, or front and back would disagree.
Vector3 Rh(Vector3 v) {
    return Vector3(v.x, v.y, -v.z);
}
// Direction is dropped and the range limited: -1 plays as 1, 0 as 0.05 and 10 as 4.
float SafePitch(float p) {
    return std::clamp(std::abs(p), 0.05f, 4.0f);
}
}  // namespace

SoundOutput::SoundOutput(std::unique_ptr<SoundBackend> backend) : backend_(std::move(backend)) {}

SoundOutput::~SoundOutput() {
    if (!backend_) return;
    for (auto& [id, s] : sources_)
        if (s.voice >= 0) backend_->DestroyVoice(s.voice);
    for (int v : oneShots_) backend_->DestroyVoice(v);
}

// Returns the cached buffer for a clip, synthesizing it on first use. Clips are matched by name,
// kind and length in whole milliseconds, so 0.5 s and 0.5004 s share the entry 500 and the first
// one's sound.
int SoundOutput::BufferFor(const AudioClip& clip) {
    int ms = static_cast<int>(std::lround(std::max(0.0f, clip.length) * 1000));
    auto key = std::make_tuple(clip.name, ms, static_cast<int>(clip.kind));
    auto it = buffers_.find(key);
    if (it != buffers_.end()) return it->second;
    int b =
        backend_->CreateBuffer(SynthesizeClip(clip.kind, clip.name, clip.length, kSampleRate), kSampleRate);
    buffers_[key] = b;
    return b;
}

void SoundOutput::Sync(World& world) {
    ++frame_;
    AudioListener& listener = AudioListener::Of(world);
    if (listener.pause != paused_) {
        paused_ = listener.pause;
        backend_->SetPaused(paused_);
    }
    // Without a main camera the listener sits at the origin, looking along +z with +y up.
    Vector3 lp, lf(0, 0, 1), lu(0, 1, 0);
    if (Camera* cam = Camera::main(world)) {
        const Transform& t = cam->transform();
        lp = t.position();
        lf = t.forward();
        lu = t.up();
    }
    backend_->SetListener(Rh(lp), Rh(lf), Rh(lu), std::clamp(listener.volume, 0.0f, 1.0f));

    for (AudioSource* src : world.FindObjectsOfType<AudioSource>()) {
        SourceVoice& s = sources_[src->instanceId()];
        // Stamps the entry as present in this Sync; the sweep after the loop removes those with an
        // older stamp.
        s.seen = frame_;
        // Clips are made as soon as their source exists (when its scene loads), not when first heard.
        if (src->clip) BufferFor(*src->clip);
        bool want = src->enabled() && src->clip && src->isPlaying() && !src->isPaused() && !src->mute;
        if (!want) {
            // An active entry has a valid voice, since the flag is set only after Start. A source
            // that is paused or muted also ends up here, and when wanted again it starts afresh at
            // its own time().
            if (s.active) backend_->Stop(s.voice);
            s.active = false;
            s.playCount = src->playCount();
            continue;
        }
        if (s.voice < 0) s.voice = backend_->CreateVoice();
        if (s.voice < 0) continue;
        VoiceParams p;
        p.gain = std::clamp(src->volume, 0.0f, 1.0f);
        p.pitch = SafePitch(src->pitch);
        p.positional = src->spatialBlend >= 0.5f;
        p.position = Rh(src->transform().position());
        p.minDistance = std::max(0.01f, src->minDistance);
        p.maxDistance = std::max(p.minDistance, src->maxDistance);
        backend_->Set(s.voice, p);
        // A higher play count reveals a Play call on a source that was already sounding, which
        // isPlaying alone would not show.
        bool restarted = src->playCount() != s.playCount || src->clip.get() != s.clip;
        // A clip that played out on the device a moment before the model's clock says so is left alone.
        bool playedOut = s.active && !src->loop && !backend_->Playing(s.voice);
        // While the listener is paused nothing starts. A source restarted meanwhile has its old
        // sound stopped and is marked inactive, so the first Sync after the pause starts it at its
        // current time.
        if (paused_) {
            s.playCount = src->playCount();
            s.clip = src->clip.get();
            if (restarted && s.active) {
                backend_->Stop(s.voice);
                s.active = false;
            }
            continue;
        }
        if (restarted || (!s.active && !playedOut)) {
            float offset = src->time();
            float length = src->clip->length;
            // A non-looping source whose clock has reached the clip's end has nothing left to
            // play. With a length of 0 this test is skipped.
            if (!src->loop && length > 0 && offset >= length) continue;
            backend_->Start(s.voice, BufferFor(*src->clip), src->loop, std::max(0.0f, offset));
            s.active = true;
            s.playCount = src->playCount();
            s.clip = src->clip.get();
        }
    }
    for (auto it = sources_.begin(); it != sources_.end();) {
        // erase returns the next iterator, so the loop advances by hand only when an entry stays.
        if (it->second.seen != frame_) {
            if (it->second.voice >= 0) backend_->DestroyVoice(it->second.voice);
            it = sources_.erase(it);
        } else {
            ++it;
        }
    }

    for (const OneShot& shot : listener.TakePendingOneShots()) {
        // One-shots taken during a pause are dropped, not delayed.
        if (!shot.clip || paused_) continue;
        int voice = -1;
        for (size_t i = 0; i < oneShots_.size(); ++i) {
            // The search for an idle voice begins at nextOneShot_ and wraps: with 4 voices and a
            // start of 3 it tries 3, 0, 1, 2. The modulo also covers a stored k + 1 equal to the
            // pool size.
            size_t k = (nextOneShot_ + i) % oneShots_.size();
            if (!backend_->Playing(oneShots_[k])) {
                voice = oneShots_[k];
                nextOneShot_ = k + 1;
                break;
            }
        }
        if (voice < 0 && oneShots_.size() < kMaxOneShots) {
            voice = backend_->CreateVoice();
            if (voice >= 0) oneShots_.push_back(voice);
        }
        // Reached when the pool is full or the backend gave no new voice; the empty check also
        // keeps the modulo from dividing by zero.
        if (voice < 0 && !oneShots_.empty()) {
            // All busy: the oldest one gives way.
            voice = oneShots_[nextOneShot_ % oneShots_.size()];
            nextOneShot_ = (nextOneShot_ + 1) % oneShots_.size();
            backend_->Stop(voice);
        }
        if (voice < 0) continue;
        VoiceParams p;
        p.gain = std::clamp(shot.volume, 0.0f, 1.0f);
        p.pitch = SafePitch(shot.pitch);
        p.positional = shot.spatialBlend >= 0.5f;
        p.position = Rh(shot.position);
        backend_->Set(voice, p);
        backend_->Start(voice, BufferFor(*shot.clip), false, 0);
    }
}

}  // namespace ew::client
