#pragma once
// Procedural sound: every clip is made at start-up, so the game ships no sound files. A clip's declared
// kind (ew::AudioClip::kind) says what it sounds like and its name seeds the variation, so two footsteps
// differ. Clips that declare no kind fall back to keywords in their name, case-insensitively
// ("Footstep_Grass" is a footstep, "FireLoop" the fire crackle); a name that matches nothing gets a short
// generic blip.
#include <string_view>
#include <vector>

#include "engine/Audio.h"

namespace ew::client {

using ew::SoundKind;

const char* SoundKindName(SoundKind k);
// The kind by the clip's name alone (never Auto).
SoundKind ClassifySound(std::string_view clipName);
// The declared kind, or the name's when none is declared.
SoundKind KindOf(SoundKind declared, std::string_view clipName);
// Whether the kind is a continuous texture that reads well as a loop (fire, rain, wind, music,
// ambiences).
bool IsAmbientLoop(SoundKind k);

// Mono samples in [-1, 1]. `lengthSeconds` <= 0 picks the kind's natural length. Loops are made to join
// without a click at the seam. The same name always gives the same samples.
std::vector<float> SynthesizeClip(std::string_view clipName, float lengthSeconds, int sampleRate = 22050);
std::vector<float> SynthesizeClip(SoundKind kind, std::string_view clipName, float lengthSeconds,
                                  int sampleRate = 22050);

}  // namespace ew::client
