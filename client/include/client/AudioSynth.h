#pragma once
// Procedural sound: every clip is made from its name at start-up, so the game ships no sound files.
// Names are matched by keywords, case-insensitively ("Footstep_Grass" is a footstep, "FireLoop" the fire
// crackle); a name that matches nothing gets a short generic blip.
#include <string_view>
#include <vector>

namespace ew::client {

enum class SoundKind {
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
};

const char* SoundKindName(SoundKind k);
SoundKind ClassifySound(std::string_view clipName);
// Whether the kind is a continuous texture that reads well as a loop (fire, rain, wind, music,
// ambiences).
bool IsAmbientLoop(SoundKind k);

// Mono samples in [-1, 1]. `lengthSeconds` <= 0 picks the kind's natural length. Loops are made to join
// without a click at the seam. The same name always gives the same samples.
std::vector<float> SynthesizeClip(std::string_view clipName, float lengthSeconds, int sampleRate = 22050);

}  // namespace ew::client
