/*
 * Checks audio playback as bookkeeping against game time: when a source counts as playing, what
 * holds its position, and how one-shots are queued on the listener for collection. Time is moved
 * by RunFor in 0.05 second frames, so end points are tested a little before and after the clip
 * length, not exactly on it.
 */
#include <gtest/gtest.h>

#include "engine/Audio.h"
#include "engine/World.h"

using namespace ew;

namespace {

class AudioTest : public ::testing::Test {
  protected:
    AudioSource* MakeSource(float clipLength, bool loop = false) {
        auto* o = w.CreateObject("src");
        // The one-shot test expects this position to be copied into the queued shot.
        o->transform().SetPosition({1, 2, 3});
        auto* s = o->AddComponent<AudioSource>();
        s->clip = AudioClip::Create("Howl", clipLength);
        s->loop = loop;
        return s;
    }
    // Declared before listener, which is obtained from it.
    World w;
    AudioListener& listener = AudioListener::Of(w);
};

}  // namespace

TEST(Audio, APlayedClipStopsAfterItsLengthOfGameTimeUnlessLooping) {
    struct Case {
        const char* what;
        bool loop;
        float pitch;
        double after;
        bool playing;
    };
    const Case cases[] = {
        {"before the end", false, 1, 0.9, true},
        {"after the end", false, 1, 1.1, false},
        {"double pitch ends in half the time", false, 2, 0.6, false},
        {"looping never ends", true, 1, 5.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per case keeps time and sources from carrying over.
        World world;
        auto* s = world.CreateObject("s")->AddComponent<AudioSource>();
        s->clip = AudioClip::Create("Howl", 1.0f);
        s->loop = c.loop;
        s->pitch = c.pitch;
        s->Play();
        world.RunFor(c.after, 0.05);
        EXPECT_EQ(s->isPlaying(), c.playing);
    }
}

TEST_F(AudioTest, TimeScaleGlobalPauseAndSourcePauseHoldThePlayback) {
    auto* s = MakeSource(1.0f);
    s->Play();
    w.RunFor(0.5, 0.05);
    // Frames still run, but the scaled time they add is zero.
    w.time.timeScale = 0;  // game time stands still
    w.RunFor(3.0, 0.05);
    EXPECT_TRUE(s->isPlaying());
    w.time.timeScale = 1;

    listener.pause = true;  // sound off
    w.RunFor(3.0, 0.05);
    EXPECT_TRUE(s->isPlaying());
    // Six seconds of frames have passed since the position reached 0.5, three under each kind of
    // hold, and none of them counted.
    EXPECT_NEAR(s->time(), 0.5f, 1e-3f);
    listener.pause = false;

    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    w.RunFor(3.0, 0.05);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    // The position goes from 0.5 to 0.9, still inside the clip; the next 0.2 takes it to 1.1, past
    // the end.
    w.RunFor(0.4, 0.05);
    EXPECT_TRUE(s->isPlaying());
    w.RunFor(0.2, 0.05);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, PlayRestartsStopEndsAndDisablingStops) {
    auto* s = MakeSource(1.0f);
    s->Play();
    w.RunFor(0.8, 0.05);
    s->Play();  // restart
    EXPECT_EQ(s->playCount(), 2u);
    // Without the restart the position would be 1.3 and the clip over; counted from the second
    // Play it is 0.5.
    w.RunFor(0.5, 0.05);
    EXPECT_TRUE(s->isPlaying());
    s->Stop();
    EXPECT_FALSE(s->isPlaying());

    s->Play();
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    // Set while the source is disabled, so the playback seen next comes from enabling it.
    s->playOnAwake = true;
    s->SetEnabled(true);  // enabling plays on awake again
    EXPECT_TRUE(s->isPlaying());

    AudioSource* silent = w.CreateObject("silent")->AddComponent<AudioSource>();
    silent->Play();  // no clip
    EXPECT_FALSE(silent->isPlaying());
}

TEST_F(AudioTest, OneShotsQueueForTheClientUntilDrained) {
    auto* s = MakeSource(1.0f);
    s->volume = 0.5f;
    s->pitch = 1.2f;
    // The shot's volume is the source's times the argument, 0.5 * 0.8 = 0.4, as checked below.
    s->PlayOneShot(AudioClip::Create("Chop", 0.2f), 0.8f);
    listener.PlayClipAtPoint(AudioClip::Create("Splash", 0.5f), {9, 0, 9});
    listener.pause = true;
    s->PlayOneShot(AudioClip::Create("Lost", 0.2f));  // not heard while paused
    listener.pause = false;
    EXPECT_FALSE(s->isPlaying());  // one-shots leave the source's own playback alone

    auto shots = listener.TakePendingOneShots();
    // Two, because the shot made during the pause was dropped, not held back for later.
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].clip->name, "Chop");
    EXPECT_FLOAT_EQ(shots[0].volume, 0.4f);
    EXPECT_FLOAT_EQ(shots[0].pitch, 1.2f);
    EXPECT_EQ(shots[0].position, Vector3(1, 2, 3));
    EXPECT_EQ(shots[0].sourceId, s->instanceId());
    EXPECT_EQ(shots[1].clip->name, "Splash");
    EXPECT_TRUE(listener.TakePendingOneShots().empty());

    // The queue was emptied just above, so five more than the limit shows that the count stops at
    // kMaxPending.
    for (size_t i = 0; i < AudioListener::kMaxPending + 5; ++i) s->PlayOneShot(s->clip);
    EXPECT_EQ(listener.pendingCount(), AudioListener::kMaxPending);
}
