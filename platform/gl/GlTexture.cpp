// OpenGL textures for the GL device: A8R8G8B8 and X8R8G8B8 uploaded as BGRA bytes, DXT5 as S3TC blocks (or
// decoded where the driver has no S3TC or rasterises on the processor), mip chains made by the driver, render
// targets drawn through an FBO.
#include "platform/gl/GlTexture.h"

#include "platform/gl/GlDevice.h"

#include <algorithm>

namespace
{
int FullChainLevels(UINT width, UINT height)
{
    int levels = 1;
    UINT size = std::max(width, height);
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}
}

GlTexture::GlTexture(GraphicsDevice* owner, const GlApi& api, const D3DSURFACE_DESC& desc)
    : GraphicsTexture(owner, desc), Api(&api)
{
    AutoGen = (desc.Usage & D3DUSAGE_AUTOGENMIPMAP) != 0 && !IsRenderTarget();
    MipLevels = AutoGen ? FullChainLevels(desc.Width, desc.Height) : 1;

    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &Name);
    glBindTexture(GL_TEXTURE_2D, Name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, MipLevels - 1);
    // Direct3D's sampler defaults: point filtering, no mip filter, wrapping.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    Applied.MinFilter = GL_NEAREST;
    Applied.MagFilter = GL_NEAREST;
    Applied.AddressU = Applied.AddressV = GL_REPEAT;
    Applied.Anisotropy = 1.0f;

    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Storage for level 0 (and the chain) so the texture is complete before the first upload.
    const GLenum internal = desc.Format == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
    UINT w = desc.Width, h = desc.Height;
    for (int level = 0; level < MipLevels; ++level)
    {
        glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), GLsizei(w), GLsizei(h), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     nullptr);
        w = std::max<UINT>(1, w / 2);
        h = std::max<UINT>(1, h / 2);
    }
    const bool stored = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (!stored)
    {
        glDeleteTextures(1, &Name);
        Name = 0;
        return;
    }
    if (IsRenderTarget() && !Target.Create(api, int(desc.Width), int(desc.Height), Name))
    {
        glDeleteTextures(1, &Name);
        Name = 0;
    }
}

bool GlTexture::MakeCurrent() const
{
    GlDevice* device = dynamic_cast<GlDevice*>(Owner);
    return device && device->MakeCurrent();
}

GlTexture::~GlTexture()
{
    ReleaseGl();
}

void GlTexture::ReleaseGl()
{
    GlDevice* device = dynamic_cast<GlDevice*>(Owner);
    if (Name && device && device->MakeCurrent())
    {
        device->ForgetBindings();
        Target.Release();
        glDeleteTextures(1, &Name);
    }
    // Without the device (or its window) the objects go with the context.
    Target.Abandon();
    Name = 0;
}

void GlTexture::OnUpload()
{
    if (!Name || Bits.empty() || !MakeCurrent())
        return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, Name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLsizei w = GLsizei(Desc.Width), h = GLsizei(Desc.Height);
    if (Desc.Format == D3DFMT_DXT5)
    {
        if (Api->HasS3tc && !Api->DecodeDxt5)
        {
            const GLsizei bytes = GLsizei(((Desc.Width + 3) / 4) * ((Desc.Height + 3) / 4) * 16);
            // The further levels are remade in the compressed format by MakeMips below.
            Api->CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, w, h, 0,
                                      std::min<GLsizei>(bytes, GLsizei(Bits.size())), Bits.data());
        }
        else
        {
            const std::vector<DWORD> pixels = ReadPixels();
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        }
    }
    else
    {
        const GLenum internal = Desc.Format == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, Bits.data());
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (AutoGen)
        MakeMips();
}

void GlTexture::OnGenerateMipSubLevels()
{
    if (AutoGen)
        MakeMips();
}

void GlTexture::MakeMips()
{
    if (!Name || MipLevels <= 1 || !MakeCurrent())
        return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, Name);
    if (Api->GenerateMipmap)
        Api->GenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}
