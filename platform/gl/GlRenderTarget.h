// An off-screen framebuffer object of the GL device: a colour texture (its own, or a render-target texture's)
// with a depth-stencil buffer of the same size. Rows are stored top row first, as the device draws them.
#pragma once

#include "platform/gl/GlApi.h"

class GlRenderTarget
{
public:
    GlRenderTarget() = default;
    GlRenderTarget(const GlRenderTarget&) = delete;
    GlRenderTarget& operator=(const GlRenderTarget&) = delete;
    ~GlRenderTarget();

    // Makes the framebuffer for width x height. colourTexture 0 makes an own colour texture (RGBA8, or RGB8
    // without alpha, which reads as opaque); otherwise level 0 of that texture (owned by the caller) is drawn
    // into. False when the driver reports the framebuffer incomplete or the size is not positive; nothing is
    // kept then. The framebuffer bound before stays bound.
    bool Create(const GlApi& api, int width, int height, GLuint colourTexture, bool withAlpha = true);
    // Frees the OpenGL objects; the context they belong to must be current.
    void Release();
    // Forgets the objects without OpenGL calls (their context is gone or cannot be made current).
    void Abandon();
    bool IsCreated() const { return Framebuffer != 0; }

    // Binds it for drawing (and reading) and sets the viewport to the whole target.
    void Bind() const;

    // Copies the picture to the window's framebuffer, turned upside down so the top row shows at the top,
    // scaled into the rectangle (x, y, width, height) of a window of windowHeight pixels (y from the top).
    void BlitToWindow(int x, int y, int width, int height, int windowHeight) const;

    int Width() const { return SizeX; }
    int Height() const { return SizeY; }
    GLuint ColourTexture() const { return Colour; }
    GLuint FramebufferName() const { return Framebuffer; }

private:
    const GlApi* Api = nullptr;
    GLuint Framebuffer = 0;
    GLuint Colour = 0;
    GLuint DepthStencil = 0;
    bool OwnsColour = false;
    int SizeX = 0, SizeY = 0;
};
