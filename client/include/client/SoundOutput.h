#pragma once
// Sound: plays the engine's audio model. Every AudioSource of the world gets a voice that follows it
// (clip, loop, pitch, volume, 3D position when spatial, mute, pause, restarts), the listener's one-shots
// are fired on a pool of voices, and the listener's global pause and volume apply to all. Clips are
// synthesized from their names (client/AudioSynth.h) as soon as a source holding them exists, one-shot
// clips when first fired.
//
// The device sits behind SoundBackend; OpenAL Soft is the real one (MakeOpenAlBackend), tests use a
// recording stand-in. The engine's space is left-handed (Z forward); backends get right-handed
// coordinates (Z flipped), as OpenAL expects.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"

namespace ew {
class World;
struct AudioClip;
}  // namespace ew

namespace ew::client {

struct VoiceParams {
    float gain = 1;
    float pitch = 1;
    bool positional = false;
    Vector3 position;  // right-handed
    float minDistance = 1, maxDistance = 500;
};

class SoundBackend {
  public:
    virtual ~SoundBackend() = default;
    virtual int CreateBuffer(const std::vector<float>& samples, int sampleRate) = 0;
    virtual int CreateVoice() = 0;  // −1 when the device has no more
    virtual void DestroyVoice(int voice) = 0;
    virtual void Start(int voice, int buffer, bool loop, float offsetSeconds) = 0;
    virtual void Stop(int voice) = 0;
    virtual void Set(int voice, const VoiceParams& p) = 0;
    virtual bool Playing(int voice) = 0;  // false once a non-looping voice has played out
    virtual void SetPaused(bool paused) = 0;
    virtual void SetListener(Vector3 position, Vector3 forward, Vector3 up, float gain) = 0;
    // What the sound goes to, for the log.
    virtual std::string Describe() const { return "a sound device"; }
};

// OpenAL Soft on the default device; null (with the reason) when there is no device.
std::unique_ptr<SoundBackend> MakeOpenAlBackend(std::string* why);

// A backend whose mix is rendered into memory on request instead of going to a device.
class LoopbackBackend : public SoundBackend {
  public:
    // The next `frames` frames of the mix, interleaved stereo floats (2 × frames values).
    virtual void Render(float* stereo, int frames) = 0;
};
// OpenAL Soft's loopback device: the same mixing (distance, panning, pitch, gain) a player hears, into
// memory at `sampleRate`; null (with the reason) when the library has none.
std::unique_ptr<LoopbackBackend> MakeOpenAlLoopbackBackend(int sampleRate, std::string* why);

class SoundOutput {
  public:
    static constexpr int kSampleRate = 22050;
    static constexpr size_t kMaxOneShots = 24;

    explicit SoundOutput(std::unique_ptr<SoundBackend> backend);
    ~SoundOutput();

    // Brings the voices in line with the world's audio model; once per frame after the world stepped.
    void Sync(World& world);

    size_t voiceCount() const { return sources_.size(); }
    size_t bufferCount() const { return buffers_.size(); }
    SoundBackend& backend() { return *backend_; }

  private:
    struct SourceVoice {
        int voice = -1;
        unsigned playCount = 0;
        const void* clip = nullptr;
        bool active = false;  // started and not stopped by us
        long seen = 0;
    };
    int BufferFor(const AudioClip& clip);

    std::unique_ptr<SoundBackend> backend_;
    std::map<std::tuple<std::string, int, int>, int> buffers_;  // (name, length in ms, kind) → buffer
    std::unordered_map<unsigned long, SourceVoice> sources_;
    std::vector<int> oneShots_;
    size_t nextOneShot_ = 0;
    bool paused_ = false;
    long frame_ = 0;
};

}  // namespace ew::client
