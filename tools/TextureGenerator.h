// Procedural pictures of the data set: the font image, icons, gauges, particles, interface pictures, the
// ground, grass, sky faces and the colour swatches of the models, each made from a recipe name and a seed.
#pragma once

#include "tools/Picture.h"

#include <string>

class TextureGenerator {
public:
    // The picture of the recipe (see the data manifest); an unknown recipe gives a magenta 8 x 8 picture and
    // sets known to false when it is given.
    static Picture Make(const std::string& recipe, bool* known = nullptr);

    // The colour swatch grid of "objekte01.bmp": Swatches x Swatches squares of SwatchPixels each.
    static constexpr int Swatches = 8;
    static constexpr int SwatchPixels = 64;
    // Texture coordinates of the centre of swatch i (0..63) and its half-extent, for the model builder.
    static void SwatchUv(int swatch, float* u, float* v, float* half);
    // The base colour of swatch i as an ARGB word.
    static unsigned SwatchColour(int swatch);
};

// Swatch numbers of the model palette.
namespace Swatch {
enum : int {
    Wood = 0, DarkWood, Plaster, Roof, Stone, DarkStone, Grass, Leaves,
    Skin, Cloth, DarkCloth, Purple, Red, Orange, Yellow, Gold,
    White, Black, Grey, Blue, LightBlue, Green, DarkGreen, Brown,
    Wool, Pink, Bone, Metal, Iron, Lava, Fire, Glow,
    Pumpkin, PumpkinStem, Feather, Beak, Eye, Hair, Broom, Straw,
    Ghost, Frog, Mushroom, MushroomCap, Egg, Jewel, Powder, Page,
    Chicken, Parchment, Teal, Moss, Sand, Soot, Rust, Copper,
    Count
};
}
