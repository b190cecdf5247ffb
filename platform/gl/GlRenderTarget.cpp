// Framebuffer objects for the back buffer and for render-target textures, and the flipped blit that shows
// the back buffer in the window.
#include "platform/gl/GlRenderTarget.h"

GlRenderTarget::~GlRenderTarget()
{
    // Release makes OpenGL calls, so the owning context must be current when a created target is
    // destroyed.
    Release();
}

bool GlRenderTarget::Create(const GlApi& api, int width, int height, GLuint colourTexture, bool withAlpha)
{
    // Anything made by an earlier Create is freed first, so calling Create again on the same
    // object replaces the target, for example at a new size.
    Release();
    if (width <= 0 || height <= 0 || !api.HasFramebufferObject)
        return false;
    Api = &api;
    SizeX = width;
    SizeY = height;

    GLint previousTexture = 0;
    // The texture binding is saved here and restored after the colour texture is set up, so the
    // caller's binding state stays as it was.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    if (colourTexture == 0)
    {
        glGenTextures(1, &Colour);
        glBindTexture(GL_TEXTURE_2D, Colour);
        // Null data only allocates storage. Nearest filtering and a maximum level of 0 keep the
        // texture complete without mipmaps, since the default minification filter needs them.
        glTexImage2D(GL_TEXTURE_2D, 0, withAlpha ? GL_RGBA8 : GL_RGB8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        OwnsColour = true;
    }
    else
    {
        Colour = colourTexture;
        OwnsColour = false;
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));

    api.GenRenderbuffers(1, &DepthStencil);
    api.BindRenderbuffer(GL_RENDERBUFFER, DepthStencil);
    // A single depth-stencil renderbuffer is attached as both the depth and the stencil attachment
    // below.
    api.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    api.BindRenderbuffer(GL_RENDERBUFFER, 0);

    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    api.GenFramebuffers(1, &Framebuffer);
    api.BindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Colour, 0);
    api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, DepthStencil);
    api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, DepthStencil);
    const GLenum status = api.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // The earlier framebuffer is bound again whether or not the new one is complete.
    api.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        // On an incomplete framebuffer everything made here is freed, including an owned colour
        // texture, so nothing is kept.
        Release();
        return false;
    }
    return true;
}

void GlRenderTarget::Release()
{
    if (Api)
    {
        if (Framebuffer)
            Api->DeleteFramebuffers(1, &Framebuffer);
        if (DepthStencil)
            Api->DeleteRenderbuffers(1, &DepthStencil);
    }
    // A colour texture passed in by the caller is never deleted here; only one this object made
    // is.
    if (OwnsColour && Colour)
        glDeleteTextures(1, &Colour);
    Framebuffer = DepthStencil = Colour = 0;
    OwnsColour = false;
    SizeX = SizeY = 0;
    Api = nullptr;
}

void GlRenderTarget::Abandon()
{
    Framebuffer = DepthStencil = Colour = 0;
    OwnsColour = false;
    SizeX = SizeY = 0;
    Api = nullptr;
}

void GlRenderTarget::Bind() const
{
    if (!Api || !Framebuffer)
        return;
    Api->BindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    // The viewport always covers the whole target, for example 0, 0, 800, 600 for an 800x600
    // target.
    glViewport(0, 0, SizeX, SizeY);
}

void GlRenderTarget::BlitToWindow(int x, int y, int width, int height, int windowHeight) const
{
    if (!Api || !Framebuffer || width <= 0 || height <= 0)
        return;
    Api->BindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer);
    Api->BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 of the target is the top of the picture; the window's row 0 is its bottom.
    const int bottom = windowHeight - (y + height);
    // Filtering is only needed when the picture is scaled; a same-size copy uses nearest and stays
    // pixel-exact.
    const GLenum filter = (width == SizeX && height == SizeY) ? GL_NEAREST : GL_LINEAR;
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // The scissor test would clip the blit, so it is turned off for the copy and restored
    // afterwards.
    glDisable(GL_SCISSOR_TEST);
    Api->BlitFramebuffer(0, 0, SizeX, SizeY, x, bottom + height, x + width, bottom, GL_COLOR_BUFFER_BIT, filter);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // After the copy the target is bound again for both drawing and reading.
    Api->BindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
}
