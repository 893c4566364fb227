#pragma once
// Audio model: clips, sources and the listener's global pause. Headless it only records state; the client
// synthesizes each clip by its name and plays the sources and one-shots with OpenAL.
//
//   auto fire = ew::AudioClip::Create("FireLoop", 4.0f);
//   src->clip = fire; src->loop = true; src->Play();
//   src->PlayOneShot(ew::AudioClip::Create("Click_1", 0.1f));
//   ew::AudioListener::Of(world).pause = true;     // "sound off": every sound stops advancing
//
// Time: a source's playback position advances with the world's game time (deltaTime of each frame) while
// the listener is not paused; a non-looping source stops playing (isPlaying() turns false) once it has
// played its clip's length divided by |pitch|.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace ew {

class World;

// What a clip sounds like, declared by content; the client synthesizes it. Auto leaves it to the
// client's rules on the clip's name (kept for content that declares nothing).
enum class SoundKind {
    Auto,
    Blip,
    Footstep,
    Chop,
    Fire,
    Rain,
    Wind,
    Click,
    Hit,
    Howl,
    Growl,
    Quack,
    Pickup,
    LevelUp,
    Eat,
    Whoosh,
    Thud,
    Creak,
    Bell,
    Music,
    DayAmbience,    // a breeze with birdsong
    NightAmbience,  // a still night with crickets
    Machine,        // a grinding motor (the workbench's shredder), loops
    Build,          // putting a building down: a knock and a rattle of planks
};

struct AudioClip {
    std::string name;  // what the client synthesizes (its seed; its kind too when `kind` is Auto)
    float length = 1;  // seconds
    SoundKind kind = SoundKind::Auto;
    static std::shared_ptr<AudioClip> Create(std::string name, float lengthSeconds,
                                             SoundKind kind = SoundKind::Auto) {
        return std::make_shared<AudioClip>(AudioClip{std::move(name), lengthSeconds, kind});
    }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// A sound fired and forgotten (PlayOneShot, PlayClipAtPoint), for the client to play once.
struct OneShot {
    AudioClipPtr clip;
    float volume = 1;  // source volume × volume scale
    float pitch = 1;
    float spatialBlend = 0;      // 0 flat, 1 fully positioned
    Vector3 position;            // world position at the time it was played
    unsigned long sourceId = 0;  // instance id of the source (0 for PlayClipAtPoint)
};

// The world's ear: global pause and volume, the audio clock and the queue of one-shots.
class AudioListener {
  public:
    explicit AudioListener(World& world);
    ~AudioListener();
    AudioListener(const AudioListener&) = delete;
    AudioListener& operator=(const AudioListener&) = delete;
    static AudioListener& Of(World& world);

    // While paused, no source advances and one-shots are not queued (a sound started then is not heard).
    bool pause = false;
    float volume = 1;  // master volume 0..1 for the client

    // Game seconds of unpaused audio since the listener was created.
    double clock() const { return clock_; }

    // Queues a one-shot at a world position (unless paused).
    void PlayClipAtPoint(AudioClipPtr clip, Vector3 position, float volume = 1);
    void Enqueue(OneShot shot);
    // The one-shots queued since the last call, oldest first. Without a client draining it the queue keeps
    // only the newest kMaxPending.
    std::vector<OneShot> TakePendingOneShots();
    size_t pendingCount() const { return pending_.size(); }
    static constexpr size_t kMaxPending = 256;

  private:
    World& world_;
    int hook_ = 0;
    double clock_ = 0;
    std::vector<OneShot> pending_;
};

class AudioSource final : public Component {
  public:
    AudioClipPtr clip;
    bool loop = false;
    float pitch = 1;
    float volume = 1;
    float spatialBlend = 0;  // 0: flat (interface, music); 1: positioned at the object in 3D
    float minDistance = 1, maxDistance = 500;  // roll-off range in metres for positioned sound
    bool mute = false;
    // Starts the clip whenever the source becomes enabled on an active object.
    bool playOnAwake = true;

    // Plays `clip` from its start (restarting it if it plays). Without a clip nothing happens.
    void Play();
    // Fires a clip on top of whatever plays, without touching `clip` or isPlaying().
    void PlayOneShot(AudioClipPtr oneShot, float volumeScale = 1);
    void Stop();
    void Pause();
    void UnPause();

    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the clip (wrapped for looping clips).
    float time() const;
    // Grows on every Play(), so the client can tell a restart from a continuing sound.
    unsigned playCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override;  // stops the source

  private:
    double Elapsed() const;  // clip seconds played since Play
    bool playing_ = false;
    bool paused_ = false;
    double startClock_ = 0;  // listener clock at Play (moved forward by pauses)
    double pausedAt_ = 0;    // listener clock when paused
    unsigned playCount_ = 0;
};

}  // namespace ew
