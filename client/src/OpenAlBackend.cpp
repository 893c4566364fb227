// The OpenAL Soft device behind SoundOutput.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "client/SoundOutput.h"

namespace ew::client {

namespace {

// Plays mono clips through one AL context and hands out plain indices instead of AL names: a
// buffer index points into buffers_, a voice index into sources_. Calls with a voice index that is
// out of range or already destroyed do nothing, so the -1 from a failed CreateVoice can be passed
// on without harm. The object owns the device and context it is given, and its AL calls act on the
// current context, which the factory functions below set before constructing it.
class OpenAlBackend final : public LoopbackBackend {
  public:
    OpenAlBackend(ALCdevice* device, ALCcontext* context, LPALCRENDERSAMPLESSOFT render = nullptr)
        : device_(device), context_(context), render_(render) {}
    // Sources go first because AL refuses to delete a buffer still attached to a source. Both need
    // the context to be current, so it is released and destroyed after them, and the device is
    // closed last.
    ~OpenAlBackend() override {
        for (ALuint s : sources_)
            if (s) alDeleteSources(1, &s);
        for (ALuint b : buffers_) alDeleteBuffers(1, &b);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    // Converts to 16-bit mono, the layout Start relies on when it turns a byte size into seconds.
    // Buffers are appended and kept until the destructor, so a returned index stays valid for the
    // life of the backend.
    int CreateBuffer(const std::vector<float>& samples, int rate) override {
        std::vector<int16_t> pcm(samples.size());
        // Clamping comes before scaling so that loud samples flatten instead of wrapping round:
        // 1.5 becomes 32767, 0.5 becomes 16384 and -1 becomes -32767.
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
        // An empty clip becomes one silent sample, so the buffer still has data and a length.
        if (pcm.empty()) pcm.push_back(0);
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
                     rate);
        buffers_.push_back(b);
        return static_cast<int>(buffers_.size() - 1);
    }
    int CreateVoice() override {
        ALuint s = 0;
        // AL keeps an error until it is read; clearing an old one here makes the check below speak
        // for alGenSources alone.
        alGetError();
        alGenSources(1, &s);
        if (alGetError() != AL_NO_ERROR) return -1;
        alSourcef(s, AL_ROLLOFF_FACTOR, 1);
        // A slot freed by DestroyVoice is reused before the list grows, so a voice index must not
        // be kept after its voice is destroyed: it may come to mean another voice.
        for (size_t i = 0; i < sources_.size(); ++i)
            if (!sources_[i]) {
                sources_[i] = s;
                return static_cast<int>(i);
            }
        sources_.push_back(s);
        return static_cast<int>(sources_.size() - 1);
    }
    void DestroyVoice(int v) override {
        if (!Valid(v)) return;
        alSourceStop(sources_[v]);
        alDeleteSources(1, &sources_[v]);
        // Zero marks the slot as free for CreateVoice and makes Valid reject the index. The slot
        // is not erased, as that would shift the indices of later voices.
        sources_[v] = 0;
    }
    void Start(int v, int buffer, bool loop, float offset) override {
        if (!Valid(v) || buffer < 0 || buffer >= static_cast<int>(buffers_.size())) return;
        ALuint s = sources_[v];
        // AL does not allow the buffer of a playing or paused source to be changed, so the source
        // is stopped first.
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffers_[buffer]));
        alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        if (offset > 0) {
            ALint size = 0, freq = 1;
            alGetBufferi(buffers_[buffer], AL_SIZE, &size);
            alGetBufferi(buffers_[buffer], AL_FREQUENCY, &freq);
            // Bytes to seconds at two bytes per mono sample: 88200 bytes at 44100 Hz last 1 s. An
            // offset of 2.5 s then wraps to 0.5 s in a loop, and is limited to 1 s otherwise.
            float len = static_cast<float>(size) / 2.0f / static_cast<float>(std::max(1, freq));
            if (len > 0) alSourcef(s, AL_SEC_OFFSET, loop ? std::fmod(offset, len) : std::min(offset, len));
        }
        // A source can be paused only while it plays, hence play followed at once by pause. That
        // leaves it in AL_PAUSED, the state SetPaused(false) looks for when it resumes voices.
        if (paused_) {
            // Prepared but silent until the pause ends.
            alSourcePlay(s);
            alSourcePause(s);
        } else {
            alSourcePlay(s);
        }
    }
    void Stop(int v) override {
        if (Valid(v)) alSourceStop(sources_[v]);
    }
    void Set(int v, const VoiceParams& p) override {
        if (!Valid(v)) return;
        ALuint s = sources_[v];
        alSourcef(s, AL_GAIN, p.gain);
        alSourcef(s, AL_PITCH, p.pitch);
        if (p.positional) {
            alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
            alSource3f(s, AL_POSITION, p.position.x, p.position.y, p.position.z);
            // With the clamped inverse model and rolloff 1, gain is full up to minDistance and
            // then falls as minDistance / distance: with a minimum of 2, a source 8 away plays at
            // 0.25. Past maxDistance it stops falling but does not reach silence.
            alSourcef(s, AL_REFERENCE_DISTANCE, p.minDistance);
            alSourcef(s, AL_MAX_DISTANCE, p.maxDistance);
        } else {
            // A relative source at the origin sits on the listener wherever that moves, so it gets
            // no distance loss. Both values must be set again here because the voice may have been
            // positional before.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
        }
    }
    bool Playing(int v) override {
        if (!Valid(v)) return false;
        ALint state = 0;
        alGetSourcei(sources_[v], AL_SOURCE_STATE, &state);
        // A paused voice still counts as playing, so a global pause does not make voices look
        // finished.
        return state == AL_PLAYING || state == AL_PAUSED;
    }
    void SetPaused(bool paused) override {
        // Kept as well as applied, so that voices started during the pause are held too.
        paused_ = paused;
        for (ALuint s : sources_) {
            if (!s) continue;
            ALint state = 0;
            alGetSourcei(s, AL_SOURCE_STATE, &state);
            // Voices that have ended or were never started match neither case, so resuming does
            // not replay them. Playing a paused source continues from where it stopped.
            if (paused && state == AL_PLAYING)
                alSourcePause(s);
            else if (!paused && state == AL_PAUSED)
                alSourcePlay(s);
        }
    }
    void SetListener(Vector3 p, Vector3 f, Vector3 u, float gain) override {
        alListener3f(AL_POSITION, p.x, p.y, p.z);
        // AL takes the orientation as six floats, forward first and then up.
        float ori[6] = {f.x, f.y, f.z, u.x, u.y, u.z};
        alListenerfv(AL_ORIENTATION, ori);
        alListenerf(AL_GAIN, gain);
    }

    std::string Describe() const override {
        const ALCchar* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
        return std::string("OpenAL device \"") + (name ? name : "?") + "\"";
    }

    void Render(float* stereo, int frames) override {
        // Without a render function, as on a normal output device, the caller's array is left
        // untouched. Otherwise it must hold two floats per frame.
        if (render_ && frames > 0) render_(device_, stereo, frames);
    }

  private:
    // The range test must come before the lookup; a zero entry is a destroyed voice.
    bool Valid(int v) const { return v >= 0 && v < static_cast<int>(sources_.size()) && sources_[v]; }
    ALCdevice* device_;
    ALCcontext* context_;
    LPALCRENDERSAMPLESSOFT render_;
    std::vector<ALuint> sources_;
    std::vector<ALuint> buffers_;
    bool paused_ = false;
};

}  // namespace

// Opens the default device. On failure it returns null, undoes what was opened and, if `why` is
// given, stores a reason there.
std::unique_ptr<SoundBackend> MakeOpenAlBackend(std::string* why) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        if (why) *why = "no audio output device could be opened";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        if (why) *why = "the audio device refused a context";
        return nullptr;
    }
    // The distance model belongs to the context, so it is set once the new context is current.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return std::make_unique<OpenAlBackend>(device, context);
}

// Builds the same backend on a device that mixes when Render asks for samples instead of playing
// them.
std::unique_ptr<LoopbackBackend> MakeOpenAlLoopbackBackend(int sampleRate, std::string* why) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        if (why) *why = "this OpenAL has no loopback device";
        return nullptr;
    }
    // Extension functions are looked up at run time, and either lookup can yield null.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    // The device may have opened even though the render function is absent, so it is closed before
    // giving up.
    if (!device || !render) {
        if (device) alcCloseDevice(device);
        if (why) *why = "the OpenAL loopback device could not be opened";
        return nullptr;
    }
    // Key and value pairs ended by a zero. Stereo float must match the array that Render fills.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            sampleRate,
                            0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        if (why) *why = "the OpenAL loopback device refused a context";
        return nullptr;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return std::make_unique<OpenAlBackend>(device, context, render);
}

}  // namespace ew::client
