// Sound: the device's voices follow the engine's audio model.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/SoundOutput.h"
#include "engine/Audio.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

using namespace ew;
using namespace ew::client;

namespace {

// A device that remembers what it was told; voices play until stopped or told they played out.
class FakeDevice : public SoundBackend {
  public:
    // Slots in the voices vector are never erased, so a handle stays a valid index after
    // DestroyVoice and a test can still inspect a dead voice.
    struct Voice {
        bool alive = true, playing = false, loop = false;
        // The starts count goes up on each Start call, which lets a test tell a restarted sound
        // from one that simply kept playing.
        int buffer = -1, starts = 0;
        float offset = 0;
        VoiceParams params;
    };
    std::vector<size_t> bufferSizes;
    std::vector<Voice> voices;
    bool paused = false;
    Vector3 listener;
    int maxVoices = 100;

    // The handle is the index of the new entry, so the first buffer is 0. Only the sample count is
    // kept, and the rate is ignored.
    int CreateBuffer(const std::vector<float>& samples, int) override {
        bufferSizes.push_back(samples.size());
        return static_cast<int>(bufferSizes.size() - 1);
    }
    int CreateVoice() override {
        // The limit applies to living voices, not to slots. With maxVoices at 1, destroying voice
        // 0 makes room again, and the next voice gets handle 1.
        int live = 0;
        for (auto& v : voices) live += v.alive;
        if (live >= maxVoices) return -1;
        voices.push_back({});
        return static_cast<int>(voices.size() - 1);
    }
    void DestroyVoice(int v) override { voices[v].alive = voices[v].playing = false; }
    void Start(int v, int buffer, bool loop, float offset) override {
        auto& x = voices[v];
        x.playing = true, x.loop = loop, x.buffer = buffer, x.offset = offset, ++x.starts;
    }
    void Stop(int v) override { voices[v].playing = false; }
    void Set(int v, const VoiceParams& p) override { voices[v].params = p; }
    bool Playing(int v) override { return voices[v].playing; }
    void SetPaused(bool p) override { paused = p; }
    void SetListener(Vector3 p, Vector3, Vector3, float) override { listener = p; }
    int Playing() const {
        int n = 0;
        for (auto& v : voices) n += v.alive && v.playing;
        return n;
    }
};

// The fixture hands the fake to SoundOutput and keeps a raw pointer to look inside it, so dev is
// valid only while out lives. Members are destroyed in reverse order, so out goes before the
// world.
struct Sound : ::testing::Test {
    World world;
    FakeDevice* dev = nullptr;
    std::unique_ptr<SoundOutput> out;
    void SetUp() override {
        auto d = std::make_unique<FakeDevice>();
        dev = d.get();
        out = std::make_unique<SoundOutput>(std::move(d));
    }
    AudioSource* Source(const char* clip, float length, bool loop) {
        World::Scope s(world);
        auto* o = world.CreateObject(clip);
        auto* src = o->AddComponent<AudioSource>();
        // With this off, a source sounds only when a test calls Play or PlayOneShot itself.
        src->playOnAwake = false;
        src->clip = AudioClip::Create(clip, length);
        src->loop = loop;
        return src;
    }
    void Frame(double dt = 1.0 / 30) {
        World::Scope s(world);
        // The world steps before Sync, so the device is given the state after the step, including
        // the time that step added.
        world.Advance(dt);
        out->Sync(world);
    }
};

}  // namespace

TEST_F(Sound, APlayingSourceHasAVoiceThatFollowsIt) {
    AudioSource* fire = Source("FireLoop", 2, true);
    {
        World::Scope s(world);
        fire->pitch = 1.5f;
        fire->volume = 0.4f;
        fire->spatialBlend = 1;
        fire->transform().localPosition = Vector3(1, 2, 3);
        fire->Play();
    }
    Frame();
    ASSERT_EQ(dev->Playing(), 1);
    // This reference points into a vector and would dangle if another voice were created, so the
    // later checks index the vector afresh.
    const auto& v = dev->voices[0];
    EXPECT_TRUE(v.loop);
    EXPECT_EQ(v.starts, 1);
    EXPECT_FLOAT_EQ(v.params.pitch, 1.5f);
    EXPECT_FLOAT_EQ(v.params.gain, 0.4f);
    EXPECT_TRUE(v.params.positional);
    EXPECT_EQ(v.params.position, Vector3(1, 2, -3));  // right-handed for the device
    EXPECT_EQ(dev->bufferSizes.at(0), static_cast<size_t>(2 * SoundOutput::kSampleRate));
    // Ten more frames are a third of a second, or half a second of clip at pitch 1.5, so the 2
    // second loop does not wrap here.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(dev->voices[0].starts, 1);  // a continuing sound is not restarted
    {
        World::Scope s(world);
        fire->Stop();
    }
    Frame();
    EXPECT_EQ(dev->Playing(), 0);
}

TEST_F(Sound, PlayAgainRestartsAndAMutedSourceIsSilent) {
    AudioSource* chop = Source("Chop", 1, false);
    {
        World::Scope s(world);
        chop->Play();
    }
    Frame();
    {
        World::Scope s(world);
        // The 1 second clip is still playing after one frame, so the playing flag alone cannot
        // show this second Play; the starts count does.
        chop->Play();
    }
    Frame();
    EXPECT_EQ(dev->voices[0].starts, 2);
    EXPECT_LT(dev->voices[0].offset, 0.1f);
    {
        World::Scope s(world);
        chop->mute = true;
    }
    Frame();
    EXPECT_EQ(dev->Playing(), 0);
}

TEST_F(Sound, ASoundHeardLateStartsWhereTheModelIs) {
    AudioSource* wind = Source("Wind", 10, true);
    {
        World::Scope s(world);
        wind->Play();
        for (int i = 0; i < 60; ++i) world.Advance(0.05);  // three seconds before the device hears of it
    }
    Frame();
    ASSERT_EQ(dev->Playing(), 1);
    // The loop gives 60 x 0.05 = 3.0 s and Frame adds 1/30 s before Sync, so about 3.03 s is
    // expected, within the tolerance.
    EXPECT_NEAR(dev->voices[0].offset, 3.0f, 0.1f);
}

TEST_F(Sound, GlobalPauseHoldsEverythingAndDropsOneShots) {
    AudioSource* fire = Source("FireLoop", 2, true);
    {
        World::Scope s(world);
        fire->Play();
    }
    Frame();
    {
        World::Scope s(world);
        AudioListener::Of(world).pause = true;
        fire->PlayOneShot(AudioClip::Create("Click", 0.1f));
    }
    Frame();
    EXPECT_TRUE(dev->paused);
    // The vector keeps dead slots too, so a size of 1 shows that no voice was ever created for the
    // click.
    EXPECT_EQ(dev->voices.size(), 1u);  // no one-shot voice while paused
    {
        World::Scope s(world);
        AudioListener::Of(world).pause = false;
    }
    Frame();
    EXPECT_FALSE(dev->paused);
    EXPECT_EQ(dev->Playing(), 1);
}

TEST_F(Sound, OneShotsPlayOnAPoolAndShareBuffers) {
    AudioSource* src = Source("Player", 1, false);
    {
        World::Scope s(world);
        src->clip = nullptr;  // one-shots only
        for (int i = 0; i < 3; ++i) src->PlayOneShot(AudioClip::Create("Footstep_Grass", 0.2f), 0.5f);
        AudioListener::Of(world).PlayClipAtPoint(AudioClip::Create("Quack", 0.3f), Vector3(0, 0, 5));
    }
    Frame();
    EXPECT_EQ(dev->Playing(), 4);
    EXPECT_EQ(dev->bufferSizes.size(), 2u);  // one per distinct clip
    // These 40 one-shots all queue up before a single Sync. The fake never ends a voice by itself,
    // so the earlier four may still hold places in the pool.
    for (int i = 0; i < 40; ++i) {
        World::Scope s(world);
        src->PlayOneShot(AudioClip::Create("Footstep_Grass", 0.2f));
    }
    Frame();
    int alive = 0;
    for (auto& v : dev->voices) alive += v.alive;
    EXPECT_LE(alive, static_cast<int>(SoundOutput::kMaxOneShots));
}

TEST_F(Sound, GoneSourcesFreeTheirVoices) {
    AudioSource* a = Source("FireLoop", 2, true);
    {
        World::Scope s(world);
        a->Play();
    }
    Frame();
    {
        World::Scope s(world);
        world.Destroy(a->gameObject());
    }
    Frame();
    // The voice may take until this second frame after Destroy to be released.
    Frame();
    EXPECT_FALSE(dev->voices[0].alive);
    EXPECT_EQ(out->voiceCount(), 0u);
}

TEST_F(Sound, ADeviceOutOfVoicesLeavesTheRestSilentWithoutHarm) {
    dev->maxVoices = 1;
    AudioSource* a = Source("FireLoop", 2, true);
    AudioSource* b = Source("RainLoop", 2, true);
    {
        World::Scope s(world);
        a->Play();
        b->Play();
    }
    Frame();
    EXPECT_EQ(dev->Playing(), 1);
    {
        World::Scope s(world);
        world.Destroy(a->gameObject());
    }
    Frame();
    Frame();
    // The first source is gone, so this voice must belong to the second one: a source refused a
    // voice earlier has to be tried again in a later Sync.
    EXPECT_EQ(dev->Playing(), 1);  // the freed voice goes to the other source
}

TEST_F(Sound, ClipsAreMadeWhenTheirSourceAppearsNotWhenFirstHeard) {
    // Play is never called, so the one buffer counted below can only come from Sync noticing the
    // source and its clip.
    Source("NightAmbience", 3, true);  // not playing yet
    Frame();
    EXPECT_EQ(dev->bufferSizes.size(), 1u);
    EXPECT_EQ(dev->Playing(), 0);
}
