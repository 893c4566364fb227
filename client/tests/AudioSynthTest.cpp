// Sounds made from clip names: right length, finite, never clipping, and heard (not silence).
#include <gtest/gtest.h>

#include <cmath>

#include "client/AudioSynth.h"

using namespace ew::client;

// Several names hold words of two kinds and so fix which rule wins: "FireLevelUp" must be a
// level-up and "TakeFirewood" a pickup, though both contain "fire". Unknown and empty names fall
// back to Blip.
TEST(AudioSynth, NamesPickTheirGenerator) {
    struct {
        const char* name;
        SoundKind kind;
    } cases[] = {
        {"Footstep_Grass", SoundKind::Footstep},
        {"step2", SoundKind::Footstep},
        {"AxeChop", SoundKind::Chop},
        {"FireLoop", SoundKind::Fire},
        {"fire_crackle", SoundKind::Fire},
        {"RainLoop", SoundKind::Rain},
        {"Click_1", SoundKind::Click},
        {"WolfHowl", SoundKind::Howl},
        {"PlayerHit", SoundKind::Hit},
        {"Duck", SoundKind::Quack},
        {"MooseRoar", SoundKind::Growl},
        {"FireLevelUp", SoundKind::LevelUp},
        {"TakeFirewood", SoundKind::Pickup},
        {"ChestOpen", SoundKind::Creak},
        {"TreeFall", SoundKind::Thud},
        {"Eat", SoundKind::Eat},
        {"MenuMusic", SoundKind::Music},
        {"zzz", SoundKind::Blip},
        {"", SoundKind::Blip},
    };
    for (auto c : cases)
        EXPECT_EQ(ClassifySound(c.name), c.kind) << c.name << " -> " << SoundKindName(ClassifySound(c.name));
}

TEST(AudioSynth, EveryKindIsAudibleFiniteAndInRange) {
    const char* names[] = {"blip",  "footstep", "chop",  "fire",  "rain",   "wind",    "click",
                           "hit",   "howl",     "growl", "quack", "pickup", "levelup", "eat",
                           "swing", "fall",     "door",  "bell",  "music"};
    const int rate = 22050;
    for (const char* n : names) {
        // A length of 0 asks for the kind's own length, so only a lower bound is checked: more
        // than 441 samples, or 20 ms at this rate. A positive length must be met exactly, as in
        // 0.5 s giving 11025 samples.
        for (float len : {0.0f, 0.5f, 2.0f}) {
            auto s = SynthesizeClip(n, len, rate);
            if (len > 0)
                EXPECT_EQ(s.size(), static_cast<size_t>(len * rate)) << n;
            else
                EXPECT_GT(s.size(), static_cast<size_t>(rate / 50)) << n;
            float peak = 0;
            double energy = 0;
            for (float v : s) {
                // Checked before the peak because std::max keeps the old peak when compared with
                // NaN, so a NaN would slip through the range check.
                ASSERT_TRUE(std::isfinite(v)) << n;
                peak = std::max(peak, std::fabs(v));
                energy += v * v;
            }
            EXPECT_LE(peak, 1.0f) << n;
            EXPECT_GT(peak, 0.01f) << n << " is silent";
            // The mean energy catches a clip that is silent apart from one spike, which the peak
            // check alone would accept.
            EXPECT_GT(energy / s.size(), 1e-6) << n;
        }
    }
}

// Repeating a call must give identical samples, so any randomness has to be repeatable. Two
// footsteps of the same requested length must still differ, which means the name affects more than
// the choice of kind.
TEST(AudioSynth, SameNameSameSound) {
    EXPECT_EQ(SynthesizeClip("FireLoop", 1), SynthesizeClip("FireLoop", 1));
    EXPECT_NE(SynthesizeClip("Footstep_1", 0.2f), SynthesizeClip("Footstep_2", 0.2f));
}

TEST(AudioSynth, LoopsJoinWithoutAJump) {
    for (const char* n : {"FireLoop", "RainLoop", "Wind", "Music"}) {
        auto s = SynthesizeClip(n, 2);
        ASSERT_GT(s.size(), 2u);
        // The step across the seam is no bigger than the signal's usual sample-to-sample steps.
        double typical = 0;
        // Despite its name this holds the largest step between neighbouring samples, so a noisy
        // clip allows a wider seam than a smooth one.
        for (size_t i = 1; i < s.size(); ++i)
            typical = std::max(typical, static_cast<double>(std::fabs(s[i] - s[i - 1])));
        EXPECT_LE(std::fabs(s.front() - s.back()), typical + 1e-6) << n;
    }
}

// The last sample must be close to zero, as a sound that stops at a high value ends in an audible
// click.
TEST(AudioSynth, OneShotsEndQuietly) {
    for (const char* n : {"Chop", "Click", "Hit", "Blip", "Howl"}) {
        auto s = SynthesizeClip(n, 0);
        EXPECT_LT(std::fabs(s.back()), 0.01f) << n;
    }
}

TEST(AudioSynth, NonsenseLengthsStayBounded) {
    // NaN fails every ordinary comparison, so a simple range check on the length may not catch it;
    // some samples must still come back.
    EXPECT_FALSE(SynthesizeClip("x", NAN).empty());
    // Length is capped at 60 seconds, here at most 480000 samples, so an absurd request cannot
    // exhaust memory.
    EXPECT_LE(SynthesizeClip("x", 1e9f, 8000).size(), static_cast<size_t>(60 * 8000));
    EXPECT_EQ(SynthesizeClip("x", 1, 100).size(), 1000u);  // rates below 1000 Hz are raised
}

// Checks names whose parts could mislead the rules: the two jump clips share a prefix but must
// give a thud for landing and a whoosh for the start.
TEST(AudioSynth, TheGamesClipNamesGetFittingSounds) {
    using ew::client::SoundKind;
    EXPECT_EQ(ClassifySound("Axe_Swing"), SoundKind::Whoosh);  // not a "win"
    EXPECT_EQ(ClassifySound("DayAmbience"), SoundKind::DayAmbience);
    EXPECT_EQ(ClassifySound("NightAmbience"), SoundKind::NightAmbience);
    EXPECT_EQ(ClassifySound("Jump_Land"), SoundKind::Thud);
    EXPECT_EQ(ClassifySound("Jump_Start"), SoundKind::Whoosh);
    EXPECT_EQ(ClassifySound("Item_Setup"), SoundKind::Build);      // not the same knock as a drop
    EXPECT_EQ(ClassifySound("ShredderLoop"), SoundKind::Machine);  // was a blip
    EXPECT_EQ(ClassifySound("Buy"), SoundKind::Bell);
    EXPECT_EQ(ClassifySound("Fireplace_Burn"), SoundKind::Fire);
    EXPECT_EQ(ClassifySound("Step_Forest_2"), SoundKind::Footstep);
    // The ambiences loop without a seam and are neither silent nor clipped.
    for (const char* name : {"DayAmbience", "NightAmbience"}) {
        EXPECT_TRUE(ew::client::IsAmbientLoop(ClassifySound(name)));
        auto s = ew::client::SynthesizeClip(name, 6, 22050);
        // Stops the test on a wrong size, since the lines below divide by it and read the first
        // and last sample.
        ASSERT_EQ(s.size(), 6u * 22050);
        float peak = 0, energy = 0;
        for (float v : s) peak = std::max(peak, std::abs(v)), energy += v * v;
        // A mean energy of 1e-4 is an RMS level of 0.01, ten times the level asked of the other
        // clips above.
        EXPECT_GT(energy / s.size(), 1e-4f) << name;
        EXPECT_LE(peak, 0.95f + 1e-4f) << name;
        // Uses a fixed limit for the seam, unlike the loop test above, which measures against the
        // clip's own steps.
        EXPECT_LT(std::abs(s.back() - s.front()), 0.2f) << name;
    }
}

// A declared kind decides the sound whatever the clip is called; an undeclared one falls back to the
// name's rules. Renaming declared content changes nothing heard.
TEST(AudioSynth, ADeclaredKindWinsOverTheName) {
    using ew::client::SoundKind;
    // By its name this clip would be a chop, so a footstep can only come from the declared kind.
    // Auto stands for undeclared and lets the name decide.
    EXPECT_EQ(ew::client::KindOf(SoundKind::Footstep, "Chop"), SoundKind::Footstep);
    EXPECT_EQ(ew::client::KindOf(SoundKind::Auto, "Chop"), SoundKind::Chop);
    auto a = ew::client::SynthesizeClip(SoundKind::Fire, "FireLoop", 2, 22050);
    auto b = ew::client::SynthesizeClip(SoundKind::Fire, "FireLoop", 2, 22050);
    EXPECT_EQ(a, b);
    auto renamed = ew::client::SynthesizeClip(SoundKind::Fire, "Campfire_Crackle_Renamed", 2, 22050);
    // Only the length is compared here, so the samples themselves may still vary with the name.
    EXPECT_EQ(renamed.size(), a.size());
    EXPECT_TRUE(ew::client::IsAmbientLoop(ew::client::KindOf(SoundKind::Fire, "Campfire_Crackle_Renamed")));
}

// Every kind is a sound of its own: no two kinds give the same length, shape of loudness over time,
// loudness and brightness (zero crossings), so players can tell a footstep from a chop or a drop from a
// build.
TEST(AudioSynth, EveryKindSoundsDifferentFromEveryOther) {
    using ew::client::SoundKind;
    // What is measured of each kind: length in seconds, centroid as the energy's average position
    // from 0 (start) to 1 (end), zero crossings per sample, and RMS loudness. All but the length
    // are independent of how long the clip is.
    struct Shape {
        SoundKind kind;
        float length, centroid, crossings, rms;
    };
    std::vector<Shape> shapes;
    // Walks the enum by value, so it relies on the kinds from Blip to Build being consecutive. A
    // kind added after Build would not be tested until this bound is moved.
    for (int k = static_cast<int>(SoundKind::Blip); k <= static_cast<int>(SoundKind::Build); ++k) {
        auto kind = static_cast<SoundKind>(k);
        // The same name and length 0 for all kinds, so that differences come from the kind alone
        // and each has its natural length.
        auto s = ew::client::SynthesizeClip(kind, "probe", 0, 22050);
        double e = 0, et = 0;
        int zc = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            e += double(s[i]) * s[i];
            et += double(s[i]) * s[i] * i;
            // Counts changes of sign, with zero treated as positive, so a run of zeros adds no
            // crossings of its own.
            if (i > 0 && (s[i - 1] < 0) != (s[i] < 0)) ++zc;
        }
        float len = static_cast<float>(s.size()) / 22050;
        // Dividing by the energy and then by the size gives the relative position: a clip with all
        // its energy halfway through yields 0.5. The small minimum avoids dividing by zero for a
        // silent clip, which the RMS check then reports.
        shapes.push_back({kind, len, static_cast<float>(et / std::max(e, 1e-12) / s.size()),
                          static_cast<float>(zc) / s.size(), static_cast<float>(std::sqrt(e / s.size()))});
        EXPECT_GT(shapes.back().rms, 0.01f) << ew::client::SoundKindName(kind) << " is too quiet";
    }
    // Two values differ when the gap exceeds a fifth of the larger one: 0.5 and 0.3 are apart, 0.5
    // and 0.45 are not. Being relative, the test suits all four measures despite their different
    // scales.
    auto apart = [](float a, float b) {
        return std::fabs(a - b) > 0.2f * std::max(std::fabs(a), std::fabs(b));
    };
    // Compares each pair once. One clearly different measure is enough, so two kinds may share
    // length and loudness if, say, their crossings differ.
    for (size_t i = 0; i < shapes.size(); ++i)
        for (size_t j = i + 1; j < shapes.size(); ++j) {
            const Shape &a = shapes[i], &b = shapes[j];
            EXPECT_TRUE(apart(a.length, b.length) || apart(a.centroid, b.centroid) ||
                        apart(a.crossings, b.crossings) || apart(a.rms, b.rms))
                << ew::client::SoundKindName(a.kind) << " and " << ew::client::SoundKindName(b.kind)
                << " sound alike";
        }
}
