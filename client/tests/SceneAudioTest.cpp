// The sound of a short scripted scene rendered through the audio layer into memory: the world's audio
// model → SoundOutput → OpenAL Soft's loopback device (the same mixing a player hears). A campfire
// crackles three metres ahead; the player takes a step and then swings the axe into a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/AudioSynth.h"
#include "client/SoundOutput.h"
#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

using namespace ew;
using namespace ew::client;

namespace {

constexpr int kRate = SoundOutput::kSampleRate;
constexpr int kFps = 30;
constexpr int kPerFrame = kRate / kFps;

// The best normalised correlation of `ref` with the mix at a lag within [from, to] samples: near 1
// when the mix there is mostly that sound (at any gain), near 0 when it is something else.
float Presence(const std::vector<float>& mix, const std::vector<float>& ref, int from, int to, int window) {
    int n = std::min<int>(window, static_cast<int>(ref.size()));
    double rr = 0;
    for (int i = 0; i < n; ++i) rr += double(ref[i]) * ref[i];
    float best = 0;
    for (int lag = std::max(0, from); lag <= to && lag + n <= static_cast<int>(mix.size()); ++lag) {
        double mr = 0, mm = 0;
        for (int i = 0; i < n; ++i) {
            mr += double(mix[lag + i]) * ref[i];
            mm += double(mix[lag + i]) * mix[lag + i];
        }
        if (mm > 0 && rr > 0) best = std::max(best, static_cast<float>(mr / std::sqrt(mm * rr)));
    }
    return best;
}

struct Scene {
    World world;
    std::unique_ptr<World::Scope> scope = std::make_unique<World::Scope>(world);
    LoopbackBackend* device = nullptr;
    std::unique_ptr<SoundOutput> out;
    std::vector<float> stereo;
    std::string why;

    bool Open() {
        auto backend = MakeOpenAlLoopbackBackend(kRate, &why);
        if (!backend) return false;
        device = backend.get();
        out = std::make_unique<SoundOutput>(std::move(backend));
        return true;
    }
    AudioSource* Source(const char* name, Vector3 at) {
        auto* o = world.CreateObject(name);
        o->transform().localPosition = at;
        auto* s = o->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->spatialBlend = 1;
        return s;
    }
    // One frame: the world steps, the sound follows, and a frame's worth of the mix is rendered.
    void Frame() {
        world.Advance(1.0 / kFps);
        out->Sync(world);
        size_t at = stereo.size();
        stereo.resize(at + 2 * kPerFrame);
        device->Render(&stereo[at], kPerFrame);
    }
    std::vector<float> Mono() const {
        std::vector<float> m(stereo.size() / 2);
        for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        return m;
    }
};

TEST(SceneAudio, TheFireAFootstepAndAnAxeHitAreHeardAndTheMixDoesNotClip) {
    Scene sc;
    if (!sc.Open()) GTEST_SKIP() << sc.why;
    auto* ear = sc.world.CreateObject("Main Camera");
    ear->tag = "MainCamera";
    ear->AddComponent<Camera>();
    ear->transform().localPosition = Vector3(0, 1.6f, 0);

    // The clips as the game's content declares them.
    auto fireClip = AudioClip::Create("FireLoop", 6, SoundKind::Fire);
    auto stepClip = AudioClip::Create("Step_Forest_2", 0.3f, SoundKind::Footstep);
    auto axeClip = AudioClip::Create("Axe_Swing", 0.4f, SoundKind::Chop);

    AudioSource* fire = sc.Source("Fireplace", {0, 0.5f, 3});
    fire->clip = fireClip;
    fire->loop = true;
    fire->minDistance = 2;
    fire->maxDistance = 30;
    AudioSource* steps = sc.Source("StepAudio", {0, 0.1f, 0});
    AudioSource* action = sc.Source("ActionAudio", {0, 1.2f, 0});

    fire->Play();
    const int stepFrame = 15, axeFrame = 36, frames = 60;
    for (int f = 0; f < frames; ++f) {
        if (f == stepFrame) steps->PlayOneShot(stepClip);
        if (f == axeFrame) action->PlayOneShot(axeClip);
        sc.Frame();
    }
    std::vector<float> mix = sc.Mono();
    ASSERT_EQ(mix.size(), static_cast<size_t>(frames * kPerFrame));

    // Each sound is found where it was played (give or take a frame of the device's latency), and not
    // before it was.
    auto fireRef = SynthesizeClip(SoundKind::Fire, fireClip->name, fireClip->length, kRate);
    auto stepRef = SynthesizeClip(SoundKind::Footstep, stepClip->name, stepClip->length, kRate);
    auto axeRef = SynthesizeClip(SoundKind::Chop, axeClip->name, axeClip->length, kRate);
    const int slack = 2 * kPerFrame, window = kRate / 8;
    // The fire had played a frame's worth when the device first heard of it.
    fireRef.erase(fireRef.begin(), fireRef.begin() + kPerFrame);
    EXPECT_GT(Presence(mix, fireRef, 0, slack, window), 0.9f) << "the fire crackles from the start";
    int stepAt = stepFrame * kPerFrame, axeAt = axeFrame * kPerFrame;
    EXPECT_GT(Presence(mix, stepRef, stepAt - slack, stepAt + slack, window), 0.6f) << "the footstep";
    EXPECT_LT(Presence(mix, stepRef, 0, stepAt - slack, window), 0.35f) << "no footstep before the step";
    EXPECT_GT(Presence(mix, axeRef, axeAt - slack, axeAt + slack, window), 0.6f) << "the axe hit";
    EXPECT_LT(Presence(mix, axeRef, stepAt + slack, axeAt - slack, window), 0.35f) << "no axe hit before";

    // Loud enough to hear, and never past full scale on either channel.
    float peak = 0;
    double sum = 0;
    for (float v : sc.stereo) {
        peak = std::max(peak, std::fabs(v));
        sum += double(v) * v;
    }
    float rms = static_cast<float>(std::sqrt(sum / sc.stereo.size()));
    EXPECT_LT(peak, 1.0f) << "the mix clips";
    EXPECT_GT(rms, 0.02f) << "the scene is nearly silent";
}

TEST(SceneAudio, SoundOffPausesTheWholeMix) {
    Scene sc;
    if (!sc.Open()) GTEST_SKIP() << sc.why;
    AudioSource* fire = sc.Source("Fireplace", {0, 0, 2});
    fire->clip = AudioClip::Create("FireLoop", 6, SoundKind::Fire);
    fire->loop = true;
    fire->Play();
    for (int f = 0; f < 5; ++f) sc.Frame();
    AudioListener::Of(sc.world).pause = true;
    size_t from = sc.stereo.size() + 2 * kPerFrame;  // a frame for the pause to reach the device
    for (int f = 0; f < 10; ++f) sc.Frame();
    float peak = 0;
    for (size_t i = from; i < sc.stereo.size(); ++i) peak = std::max(peak, std::fabs(sc.stereo[i]));
    EXPECT_LT(peak, 1e-4f);
}

}  // namespace
