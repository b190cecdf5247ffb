// A texture of the GL device: level 0's bytes are kept by the shared texture class, the OpenGL texture object
// (with the mip chain made from level 0, or the framebuffer of a render target) lives here.
#pragma once

#include "platform/GraphicsDevice.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlRenderTarget.h"

class GlTexture : public GraphicsTexture
{
public:
    // Makes the OpenGL texture for the description; IsValid() tells whether that worked.
    GlTexture(GraphicsDevice* owner, const GlApi& api, const D3DSURFACE_DESC& desc);

    bool IsValid() const { return Name != 0 && (!IsRenderTarget() || Target.IsCreated()); }
    bool IsRenderTarget() const { return (Desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    GLuint GlName() const { return Name; }
    bool HasMips() const { return MipLevels > 1; }
    // The framebuffer that draws into a render target (not created for other textures).
    GlRenderTarget& RenderTarget() { return Target; }

    // Sampler parameters last given to this texture object, so a draw sets only what changed.
    struct SamplerCache
    {
        GLenum AddressU = 0, AddressV = 0, MinFilter = 0, MagFilter = 0;
        GLfloat Anisotropy = 0.0f;
    } Applied;

    // Frees the OpenGL objects (the device is going away).
    void ReleaseGl();

protected:
    ~GlTexture() override;
    void OnUpload() override;
    void OnGenerateMipSubLevels() override;
    void OnDeviceGone() override { ReleaseGl(); }

private:
    // Levels 1 and up from level 0 (given as ARGB words, or read from the kept bytes when empty), with the
    // texture bound in the current context.
    void MakeMips(std::vector<DWORD> level);
    // Makes the owning device's context current; false when the device is gone.
    bool MakeCurrent() const;

    const GlApi* Api;
    GLuint Name = 0;
    GlRenderTarget Target;
    int MipLevels = 1;  // levels the texture object has (1 + generated levels)
    bool AutoGen = false;
    bool Compressed = false;   // DXT5 kept as S3TC blocks by the driver
    bool MipsCurrent = false;  // the chain was made from the current level 0
};
