// The look of the dialogs: one skin bitmap cut into the pictures of the cursor, the button (up and pressed)
// and the check box (off and on), the control sizes, and the mouse cursor with its rotating glows.
#pragma once

#include "engine/BitmapFile.h"

class Engine;
class Font;
class Input;
class Renderer;
class Texture;

class GuiSkin {
public:
    static constexpr int SliceCount = 5;

    // A skin of the engine's input, renderer and font, without pictures until Load; buttons 0.2 x 0.1,
    // check boxes 0.1. A null engine (or one not started) gives a skin that draws nothing.
    explicit GuiSkin(::Engine* engine);
    // Releases the pictures it made from the renderer's registry.
    virtual ~GuiSkin();
    GuiSkin(const GuiSkin&) = delete;
    GuiSkin& operator=(const GuiSkin&) = delete;

    // Slot 0: reads the skin image and its alpha map "textures//std_gui_a.bmp" and cuts the five pictures
    // from it (earlier pictures are released first). When the image does not load (or is too small to cut)
    // the skin stays without pictures.
    virtual void Load(const char* file);
    // Slot 1: the cursor picture centred on (x, y), size its half width, then three glows of the engine's
    // flare texture added on top, two of them turning with the game clock.
    virtual void DrawCursor(float x, float y, float size);

    // The size buttons made from now on get (buttons made earlier keep theirs).
    void SetButtonSize(float width, float height);
    // Fills out (w x h words) from the skin image at (x, y): colour from the skin, alpha from byte 0 of the
    // alpha image at the same place, both addressed by the skin's width. Pixels outside the skin image are
    // transparent black; where the alpha image is missing or too small the pixel is opaque.
    void CopyRegion(std::uint32_t* out, int w, int h, int x, int y) const;

    ::Engine* Engine;
    ::Input* Input;
    ::Renderer* Renderer;
    ::Font* Font;
    BitmapFile SkinImage;
    BitmapFile AlphaImage;
    float ButtonWidth;
    float ButtonHeight;
    float CheckSize;
    int ImageWidth;
    Texture* CursorTexture;
    Texture* ButtonTexture;
    Texture* PressedButtonTexture;
    Texture* CheckOffTexture;
    Texture* CheckOnTexture;

private:
    // A new texture of w x h filled from the skin at (x, y), registered with the renderer when it has room.
    Texture* MakeSlice(int w, int h, int x, int y, bool* owned);
    void ReleaseSlices();

    // Pictures the full texture registry could not take belong to the skin.
    bool OwnsSlice[SliceCount];
};
