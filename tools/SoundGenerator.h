// Synthesized sounds of the data set: sound effects, ambient loops, voices of the animals and the music
// loops, each made from a recipe name, deterministic and seeded from the recipe.
#pragma once

#include <string>
#include <vector>

struct SynthSound {
    std::vector<float> Samples; // -1..1, interleaved when stereo
    int Channels = 1;
    int Rate = 22050;
};

class SoundGenerator {
public:
    // The sound of the recipe (see the data manifest); false in known for an unknown recipe (a short beep).
    static SynthSound Make(const std::string& recipe, bool* known = nullptr);
};
