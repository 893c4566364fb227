// Small procedural generators: filtered noise, decaying tones and sweeps.
#include "client/AudioSynth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace ew::client {

namespace {
constexpr float kPi = 3.14159265358979f;

// Xorshift generator. A state of zero would stay zero forever, so a zero seed becomes 1. The
// sequence depends on the seed alone, which makes a clip repeatable.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    float Next() {  // -1..1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.0f - 1.0f;
    }
    float Unit() { return (Next() + 1) * 0.5f; }
};

// FNV-1a over the name's bytes, case included: "Step" and "step" classify alike but get different
// noise.
uint32_t Hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which the
// bytes of non-ASCII names can be.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One-pole low-pass.
struct LowPass {
    // `a` is the share of the gap to the input closed per sample: about 0.20 for an 800 Hz cutoff
    // at 22050 Hz. `y` carries over between calls, so a filter must be called once per sample and
    // not shared between signals.
    float a, y = 0;
    LowPass(float cutoff, int rate) : a(1 - std::exp(-2 * kPi * cutoff / rate)) {}
    float operator()(float x) { return y += a * (x - y); }
};

// Rises linearly to 1 at `attack`, then falls to about 0.37 after each further `decay` seconds. A
// negative t would give a negative gain, so sounds that start late test their local time first.
float Env(float t, float attack, float decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Seconds used when the caller gives no usable length. There is no default case, so a compiler can
// warn when a new kind lacks an entry.
float NaturalLength(SoundKind k) {
    switch (k) {
        case SoundKind::Footstep:
            return 0.18f;
        case SoundKind::Chop:
            return 0.35f;
        case SoundKind::Fire:
            return 4.0f;
        case SoundKind::Rain:
            return 4.0f;
        case SoundKind::Wind:
            return 5.0f;
        case SoundKind::Click:
            return 0.06f;
        case SoundKind::Hit:
            return 0.25f;
        case SoundKind::Howl:
            return 2.2f;
        case SoundKind::Growl:
            return 0.9f;
        case SoundKind::Quack:
            return 0.3f;
        case SoundKind::Pickup:
            return 0.2f;
        case SoundKind::LevelUp:
            return 0.9f;
        case SoundKind::Eat:
            return 0.4f;
        case SoundKind::Whoosh:
            return 0.3f;
        case SoundKind::Thud:
            return 0.4f;
        case SoundKind::Creak:
            return 0.6f;
        case SoundKind::Bell:
            return 1.2f;
        case SoundKind::Music:
            return 8.0f;
        case SoundKind::DayAmbience:
        case SoundKind::NightAmbience:
            return 12.0f;
        case SoundKind::Machine:
            return 2.0f;
        case SoundKind::Build:
            return 0.5f;
        case SoundKind::Auto:
        case SoundKind::Blip:
            return 0.12f;
    }
    return 0.2f;
}

// Fills the whole buffer one sample at a time. Filters and `phase` live outside the loop because
// they carry state from sample to sample. Adding or removing a draw from `rng` changes every later
// random value, and so the sound of existing clips of that kind.
void Generate(SoundKind k, std::vector<float>& out, int rate, Rng& rng) {
    size_t n = out.size();
    // Length of the buffer, which for loops includes the crossfade overhang: a 5 s wind is
    // generated as 5.1 s, and shapes based on `len` stretch over all of it.
    float len = static_cast<float>(n) / rate;
    LowPass lp1(800, rate), lp2(300, rate), lp3(2500, rate);
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        // Drawn for every sample, even by kinds that use no noise.
        float noise = rng.Next();
        float v = 0;
        switch (k) {
            case SoundKind::Footstep:
                v = lp1(noise) * Env(t, 0.005f, 0.04f) * 2.5f;
                break;
            case SoundKind::Chop: {
                // An axe blow: the blade's whoosh, then the bite into wood (a woody knock and a crack)
                // a fifth of the clip in, ringing out quickly.
                float hitAt = std::min(0.12f, len * 0.3f), th = t - hitAt;
                // A half sine that is back at zero when the blow lands. At the natural 0.35 s the
                // blow comes at 0.105 s; clips longer than 0.4 s keep it at 0.12 s.
                float whoosh = th < 0 ? lp1(noise) * std::sin(kPi * t / hitAt) * 0.5f : 0.0f;
                float thunk =
                    th >= 0 ? std::sin(2 * kPi * (190 - 140 * th) * th) * Env(th, 0.001f, 0.07f) : 0.0f;
                float crack = th >= 0 ? lp3(noise) * Env(th, 0.0005f, 0.018f) : 0.0f;
                v = whoosh + 0.75f * thunk + 0.7f * crack;
                break;
            }
            case SoundKind::Machine: {
                // A motor's hum with a grinding buzz that swells and eases.
                float f = 95 + 6 * std::sin(2 * kPi * 0.5f * t);
                // A varying pitch is added up step by step. Multiplying a wobbling frequency by t
                // instead would make the pitch swing wider as the clip goes on.
                phase += 2 * kPi * f / rate;
                // Turns the running phase into a sawtooth from -1 to 1, one ramp per cycle.
                float saw = std::fmod(phase / (2 * kPi), 1.0f) * 2 - 1;
                v = 0.25f * lp1(saw) + 0.18f * lp3(noise) * (0.6f + 0.4f * std::sin(2 * kPi * 3 * t));
                break;
            }
            case SoundKind::Build: {
                // Two knocks of a mallet and the rattle of boards settling.
                float k1 = std::sin(2 * kPi * 150 * t) * Env(t, 0.002f, 0.05f);
                // Local time of the second knock, negative until 0.16 s; the rattle follows at
                // 0.22 s.
                float t2 = t - 0.16f;
                float k2 = t2 >= 0 ? std::sin(2 * kPi * 130 * t2) * Env(t2, 0.002f, 0.05f) : 0.0f;
                float rattle = t > 0.22f ? lp3(noise) * Env(t - 0.22f, 0.01f, 0.08f) * 0.35f : 0.0f;
                v = 0.7f * (k1 + k2) + rattle;
                break;
            }
            case SoundKind::Fire: {
                float bed = lp2(noise) * 0.5f;
                // Chance per sample is 0.15 %, about 33 pops a second at 22050 Hz. A second draw
                // sets each pop's height and sign.
                float crackle = rng.Unit() > 0.9985f ? rng.Next() * 0.9f : 0.0f;
                v = bed + crackle + lp3(noise) * 0.08f;
                break;
            }
            case SoundKind::Rain:
                v = 0.35f * lp3(noise) + (rng.Unit() > 0.999f ? 0.3f * rng.Next() : 0);
                break;
            case SoundKind::Wind: {
                // One full swell over the buffer, between 0.2 and 1.0, so that it ends at the
                // level it began with.
                float swell = 0.6f + 0.4f * std::sin(2 * kPi * t / len);
                v = lp2(noise) * 1.2f * swell;
                break;
            }
            case SoundKind::Click:
                v = std::sin(2 * kPi * 1800 * t) * Env(t, 0.001f, 0.01f) * 0.6f;
                break;
            case SoundKind::Hit:
                // The factor inside the sine bends the pitch down twice as fast as it reads: the
                // heard frequency is 110 - 120 t, or 98 Hz after 0.1 s. Thud and the knock in Chop
                // work the same way.
                v = (0.7f * std::sin(2 * kPi * (110 - 60 * t) * t) + 0.4f * lp1(noise)) *
                    Env(t, 0.002f, 0.07f);
                break;
            case SoundKind::Howl: {
                // Glides from 380 Hz up to 560 Hz at mid-clip and back, with a slight vibrato five
                // times a second.
                float f = 380 + 180 * std::sin(kPi * t / len) + 6 * std::sin(2 * kPi * 5 * t);
                phase += 2 * kPi * f / rate;
                float env = std::sin(kPi * t / len);
                v = 0.45f * env * (std::sin(phase) + 0.2f * std::sin(2 * phase));
                break;
            }
            case SoundKind::Growl: {
                float f = 70 + 15 * std::sin(2 * kPi * 3 * t);
                phase += 2 * kPi * f / rate;
                // The sign of the sine makes a square wave, whose many overtones give the
                // roughness; its level peaks at 0.2.
                v = 0.5f * (std::sin(phase) > 0 ? 1.0f : -1.0f) * 0.4f * std::sin(kPi * t / len) +
                    0.15f * lp2(noise);
                break;
            }
            case SoundKind::Quack: {
                // Falls from 520 to 220 Hz over the clip, whatever its length.
                phase += 2 * kPi * (520 - 300 * t / len) / rate;
                float saw = std::fmod(phase / (2 * kPi), 1.0f) * 2 - 1;
                v = 0.35f * lp3(saw) * std::sin(kPi * t / len);
                break;
            }
            case SoundKind::Pickup: {
                float f = 600 + 900 * t / len;
                phase += 2 * kPi * f / rate;
                v = 0.4f * std::sin(phase) * Env(t, 0.005f, len * 0.5f);
                break;
            }
            case SoundKind::LevelUp: {
                static const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
                // Four equal notes. The cap at 3 keeps the index inside the table if rounding
                // pushes the quotient to 4. In a 0.9 s clip, t = 0.5 gives note 2, 0.05 s into its
                // own envelope.
                int idx = std::min(3, static_cast<int>(t / (len / 4)));
                float tn = t - idx * (len / 4);
                v = 0.35f * std::sin(2 * kPi * notes[idx] * t) * Env(tn, 0.005f, 0.12f);
                break;
            }
            case SoundKind::Eat: {
                // Restarts the envelope every 0.13 s, so a longer clip has more bites rather than
                // slower ones.
                float bite = std::fmod(t, 0.13f);
                v = 0.6f * lp3(noise) * Env(bite, 0.003f, 0.025f);
                break;
            }
            case SoundKind::Whoosh:
                v = lp1(noise) * std::sin(kPi * t / len) * 1.2f;
                break;
            case SoundKind::Thud:
                v = (0.8f * std::sin(2 * kPi * (70 - 30 * t) * t) + 0.3f * lp2(noise)) *
                    Env(t, 0.003f, 0.09f);
                break;
            case SoundKind::Creak: {
                // Pitch wanders between 80 and 200 Hz, while the 23 Hz tremolo below chops the
                // tone into a rattle.
                float f = 140 + 60 * std::sin(2 * kPi * 1.5f * t);
                phase += 2 * kPi * f / rate;
                v = 0.3f * std::sin(phase) * (0.5f + 0.5f * std::sin(2 * kPi * 23 * t)) *
                    std::sin(kPi * t / len);
                break;
            }
            case SoundKind::Bell:
                // The upper tone is about 2.5 times the lower, not a whole multiple, which makes
                // it ring like metal.
                v = 0.3f * (std::sin(2 * kPi * 880 * t) + 0.5f * std::sin(2 * kPi * 2210 * t)) *
                    Env(t, 0.002f, 0.35f);
                break;
            case SoundKind::Music: {
                // A slow, quiet pad: two chords alternating.
                static const float chords[2][3] = {{220.0f, 277.18f, 329.63f}, {196.0f, 246.94f, 293.66f}};
                // Each chord takes half the buffer; the remainder by 2 keeps the index valid if
                // rounding reaches 2. The envelope is zero at both ends of a half, so the change
                // of chord is silent.
                int c = static_cast<int>(t / (len / 2)) % 2;
                float tc = std::fmod(t, len / 2);
                float env = std::sin(kPi * tc / (len / 2));
                for (float f : chords[c]) v += std::sin(2 * kPi * f * t);
                v *= 0.12f * env;
                break;
            }
            // KindOf never yields Auto, so clips from SynthesizeClip come here as Blip.
            case SoundKind::Auto:
            case SoundKind::Blip:
                v = 0.4f * std::sin(2 * kPi * 880 * t) * Env(t, 0.004f, 0.04f);
                break;
            case SoundKind::DayAmbience: {
                // A soft breeze; every 0.7 s a bird may sing a few quick falling whistles.
                float swell = 0.7f + 0.3f * std::sin(2 * kPi * t / len);
                v = lp2(noise) * 0.45f * swell;
                float slot = std::floor(t / 0.7f), ts = t - slot * 0.7f;
                // The song comes from the slot number, not from `rng`, so day ambiences share the
                // same bird pattern whatever their names. Slot 0 passes the test below and starts
                // its whistles at 2711 Hz, each falling by 810 Hz.
                uint32_t h = static_cast<uint32_t>(slot) * 2654435761u ^ 0x9e3779b9u;
                // About one slot in three sings, and 0.36 s holds four whistles of 0.09 s.
                if ((h >> 7) % 3 == 0 && ts < 0.36f) {
                    float note = std::fmod(ts, 0.09f);
                    float f = 2600 + static_cast<float>((h >> 11) % 900) - 9000 * note;
                    phase += 2 * kPi * f / rate;
                    v += 0.22f * std::sin(phase) * std::sin(kPi * note / 0.09f);
                }
                break;
            }
            case SoundKind::NightAmbience: {
                // Crickets: 4.6 kHz chirps of three pulses, twice a second, over a faint hush.
                v = lp2(noise) * 0.18f;
                float tc = std::fmod(t, 0.5f);
                if (tc < 0.09f) {
                    float pulse = std::fmod(tc, 0.03f);
                    // Each 0.03 s pulse sounds for 0.02 s; the cap at 1 then holds the sine at its
                    // zero for the remaining 0.01 s, which separates the pulses.
                    v += 0.16f * std::sin(2 * kPi * 4600 * t) * std::sin(kPi * std::min(pulse / 0.02f, 1.0f));
                }
                break;
            }
        }
        out[i] = v;
    }
}
}  // namespace

// Indexed by the enum's value, so the table must follow the order of SoundKind, and a new kind
// needs its name at the same position.
const char* SoundKindName(SoundKind k) {
    static const char* names[] = {"Auto",   "Blip",    "Footstep",    "Chop",          "Fire",    "Rain",
                                  "Wind",   "Click",   "Hit",         "Howl",          "Growl",   "Quack",
                                  "Pickup", "LevelUp", "Eat",         "Whoosh",        "Thud",    "Creak",
                                  "Bell",   "Music",   "DayAmbience", "NightAmbience", "Machine", "Build"};
    return names[static_cast<int>(k)];
}

// Only the name is lowered, so the words in the table must be written in lower case.
SoundKind ClassifySound(std::string_view clipName) {
    std::string s = Lower(clipName);
    struct Rule {
        const char* word;
        SoundKind kind;
    };
    // Earlier rules win: "levelup" before "up", "firewood" (a pickup of wood) before "fire", "swing"
    // before "win", the night's ambience before the day's.
    static const Rule rules[] = {
        {"swing", SoundKind::Whoosh},
        {"nightambien", SoundKind::NightAmbience},
        {"night_ambien", SoundKind::NightAmbience},
        {"cricket", SoundKind::NightAmbience},
        {"ambien", SoundKind::DayAmbience},
        {"birds", SoundKind::DayAmbience},
        {"land", SoundKind::Thud},
        {"jump", SoundKind::Whoosh},
        {"buy", SoundKind::Bell},
        {"shop", SoundKind::Bell},
        {"levelup", SoundKind::LevelUp},
        {"level_up", SoundKind::LevelUp},
        {"victory", SoundKind::LevelUp},
        {"wind", SoundKind::Wind},
        {"win", SoundKind::LevelUp},
        {"torch", SoundKind::Fire},
        {"music", SoundKind::Music},
        {"theme", SoundKind::Music},
        {"step", SoundKind::Footstep},
        {"foot", SoundKind::Footstep},
        {"walk", SoundKind::Footstep},
        {"chop", SoundKind::Chop},
        {"axe", SoundKind::Chop},
        {"cut", SoundKind::Chop},
        {"firewood", SoundKind::Pickup},
        {"fire", SoundKind::Fire},
        {"crackle", SoundKind::Fire},
        {"flame", SoundKind::Fire},
        {"rain", SoundKind::Rain},
        {"click", SoundKind::Click},
        {"button", SoundKind::Click},
        {"tap", SoundKind::Click},
        {"howl", SoundKind::Howl},
        {"wolf", SoundKind::Howl},
        {"growl", SoundKind::Growl},
        {"moose", SoundKind::Growl},
        {"orc", SoundKind::Growl},
        {"roar", SoundKind::Growl},
        {"quack", SoundKind::Quack},
        {"duck", SoundKind::Quack},
        {"hit", SoundKind::Hit},
        {"damage", SoundKind::Hit},
        {"hurt", SoundKind::Hit},
        {"punch", SoundKind::Hit},
        {"attack", SoundKind::Hit},
        {"pickup", SoundKind::Pickup},
        {"pick", SoundKind::Pickup},
        {"loot", SoundKind::Pickup},
        {"collect", SoundKind::Pickup},
        {"coin", SoundKind::Pickup},
        {"eat", SoundKind::Eat},
        {"food", SoundKind::Eat},
        {"whoosh", SoundKind::Whoosh},
        {"arrow", SoundKind::Whoosh},
        {"throw", SoundKind::Whoosh},
        {"fall", SoundKind::Thud},
        {"drop", SoundKind::Thud},
        {"thud", SoundKind::Thud},
        {"door", SoundKind::Creak},
        {"chest", SoundKind::Creak},
        {"open", SoundKind::Creak},
        {"creak", SoundKind::Creak},
        {"bell", SoundKind::Bell},
        {"trader", SoundKind::Bell},
        {"notify", SoundKind::Bell},
        {"shredder", SoundKind::Machine},
        {"machine", SoundKind::Machine},
        {"motor", SoundKind::Machine},
        // Last, so that "Fireplace…" stays a fire: putting something down.
        {"setup", SoundKind::Build},
        {"place", SoundKind::Build},
        {"build", SoundKind::Build},
    };
    // A word matches anywhere in the name and the first row wins: "DoorHit" is a Hit because "hit"
    // stands above "door". Check a new word against the rows below it, whose names it may capture.
    for (const Rule& r : rules)
        if (s.find(r.word) != std::string::npos) return r.kind;
    return SoundKind::Blip;
}

// Also decides how SynthesizeClip ends a clip: these kinds get a crossfaded seam, the others a
// fade to silence.
bool IsAmbientLoop(SoundKind k) {
    return k == SoundKind::Fire || k == SoundKind::Rain || k == SoundKind::Wind || k == SoundKind::Music ||
           k == SoundKind::DayAmbience || k == SoundKind::NightAmbience || k == SoundKind::Machine;
}

SoundKind KindOf(SoundKind declared, std::string_view clipName) {
    return declared == SoundKind::Auto ? ClassifySound(clipName) : declared;
}

std::vector<float> SynthesizeClip(std::string_view clipName, float lengthSeconds, int sampleRate) {
    return SynthesizeClip(SoundKind::Auto, clipName, lengthSeconds, sampleRate);
}

// Generates the raw samples, treats the end (seam or fade-out), then limits the level. The limit
// comes last because generators may exceed 1 and the crossfade changes the peaks.
std::vector<float> SynthesizeClip(SoundKind declared, std::string_view clipName, float lengthSeconds,
                                  int sampleRate) {
    SoundKind kind = KindOf(declared, clipName);
    if (sampleRate < 1000) sampleRate = 1000;
    // Zero, negative, infinite and NaN lengths take the natural one; the 60 s cap bounds memory
    // and start-up work.
    float len = (lengthSeconds > 0 && std::isfinite(lengthSeconds)) ? std::min(lengthSeconds, 60.0f)
                                                                    : NaturalLength(kind);
    // At least one sample, so that Generate never divides by a zero length.
    size_t n = std::max<size_t>(1, static_cast<size_t>(len * sampleRate));
    bool loop = IsAmbientLoop(kind);
    // A tenth of a second, but at most a quarter of a short loop. A 4 s rain at 22050 Hz has n =
    // 88200 and fade = 2205, so 90405 samples are generated.
    size_t fade = loop ? std::min(n / 4, static_cast<size_t>(sampleRate / 10)) : 0;
    std::vector<float> out(n + fade, 0.0f);
    Rng rng(Hash(clipName));
    Generate(kind, out, sampleRate, rng);

    if (loop) {
        // Generated past the end: the overhang is crossfaded into the start, so that the sample after
        // the last one is (nearly) the first one and the loop has no seam.
        for (size_t i = 0; i < fade; ++i) {
            // At i = 0 the weight is 0 and the first sample becomes out[n], the natural successor
            // of out[n - 1]; the clip's own start then takes over.
            float w = static_cast<float>(i) / fade;
            out[i] = out[i] * w + out[n + i] * (1 - w);
        }
        out.resize(n);
    } else {
        // Short fade-out so a cut at the clip's end does not click.
        size_t fade = std::min(n, static_cast<size_t>(sampleRate / 200));
        // Runs backwards from the last sample, which becomes exactly 0. At 22050 Hz this covers
        // 110 samples, about 5 ms.
        for (size_t i = 0; i < fade; ++i) out[n - 1 - i] *= static_cast<float>(i) / fade;
    }
    float peak = 0;
    for (float& v : out) {
        // Must precede the peak: an infinite sample would make the gain below 0 and wipe out the
        // clip.
        if (!std::isfinite(v)) v = 0;
        peak = std::max(peak, std::fabs(v));
    }
    // Only turns loud clips down, so quiet kinds stay quiet beside the others. A peak of 1.9
    // halves every sample.
    if (peak > 0.95f)
        for (float& v : out) v *= 0.95f / peak;
    return out;
}

}  // namespace ew::client
