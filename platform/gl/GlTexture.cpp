// OpenGL textures for the GL device: A8R8G8B8 and X8R8G8B8 uploaded as BGRA bytes, DXT5 as S3TC blocks (or
// decoded where the driver has no S3TC or rasterises on the processor), mip chains made here by a 2 x 2 box
// filter (DXT5 levels compressed again) once for each new level 0, render targets drawn through an FBO.
#include "platform/gl/GlTexture.h"

#include "platform/Dxt5.h"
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

// The next mip level of width x height ARGB words, floor(width / 2) x floor(height / 2) and at least 1 x 1: each
// word the rounded mean of its block of the level above, channel by channel. A block is 2 x 2 pixels, but on an
// odd side above one pixel the last block also takes the last row or column (3 pixels along that side, so none
// is lost), and along a side of one pixel it is that one pixel.
void Halve(const std::vector<DWORD>& source, UINT width, UINT height, std::vector<DWORD>* out, UINT* outWidth,
           UINT* outHeight)
{
    const UINT w = std::max<UINT>(1, width / 2), h = std::max<UINT>(1, height / 2);
    out->resize(std::size_t(w) * h);
    // The source rows or columns of block i of n along a side of the given size: first and count.
    auto span = [](UINT i, UINT n, UINT size, UINT* first, UINT* count) {
        *first = 2 * i;
        *count = size == 1 ? 1 : (i + 1 == n && size % 2 == 1) ? 3 : 2;
    };
    for (UINT y = 0; y < h; ++y)
    {
        UINT top = 0, rows = 0;
        span(y, h, height, &top, &rows);
        DWORD* target = out->data() + std::size_t(y) * w;
        for (UINT x = 0; x < w; ++x)
        {
            UINT left = 0, columns = 0;
            span(x, w, width, &left, &columns);
            if (rows == 2 && columns == 2)
            {
                const DWORD* row0 = source.data() + std::size_t(top) * width + left;
                const DWORD* row1 = row0 + width;
                const DWORD a = row0[0], b = row0[1], c = row1[0], d = row1[1];
                DWORD mean = 0;
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const DWORD sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                                      ((d >> shift) & 0xFF) + 2;
                    mean |= (sum >> 2) << shift;
                }
                target[x] = mean;
                continue;
            }
            DWORD sums[4] = {};
            for (UINT row = top; row < top + rows; ++row)
            {
                const DWORD* pixel = source.data() + std::size_t(row) * width + left;
                for (UINT column = 0; column < columns; ++column)
                    for (int channel = 0; channel < 4; ++channel)
                        sums[channel] += (pixel[column] >> (8 * channel)) & 0xFF;
            }
            const DWORD count = rows * columns;
            DWORD mean = 0;
            for (int channel = 0; channel < 4; ++channel)
                mean |= ((sums[channel] + count / 2) / count) << (8 * channel);
            target[x] = mean;
        }
    }
    *outWidth = w;
    *outHeight = h;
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
    // Storage for level 0 and the chain in the format the uploads keep, so the texture is complete before the
    // first upload and every upload only replaces bytes (no new storage in the driver).
    auto allocate = [&](GLenum internal) {
        UINT w = desc.Width, h = desc.Height;
        for (int level = 0; level < MipLevels; ++level)
        {
            glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), GLsizei(w), GLsizei(h), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, nullptr);
            w = std::max<UINT>(1, w / 2);
            h = std::max<UINT>(1, h / 2);
        }
    };
    Compressed = desc.Format == D3DFMT_DXT5 && api.HasS3tc && !api.DecodeDxt5 && api.CompressedTexSubImage2D;
    if (Compressed)
    {
        allocate(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        if (glGetError() != GL_NO_ERROR)
        {
            // A driver that takes S3TC blocks only as data keeps these textures decoded.
            while (glGetError() != GL_NO_ERROR)
            {
            }
            Compressed = false;
        }
    }
    if (!Compressed)
        allocate(desc.Format == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8);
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
    std::vector<DWORD> decoded;
    if (Compressed)
    {
        const std::size_t bytes = Dxt5::CompressedSize(Desc.Width, Desc.Height);
        Api->CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
                                     GLsizei(std::min(bytes, Bits.size())), Bits.data());
    }
    else if (Desc.Format == D3DFMT_DXT5)
    {
        decoded = ReadPixels();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, decoded.data());
    }
    else
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, Bits.data());
    }
    MipsCurrent = false;
    if (AutoGen)
        MakeMips(std::move(decoded));
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void GlTexture::OnGenerateMipSubLevels()
{
    // The chain already made from the current level 0 would come out the same.
    if (!AutoGen || MipsCurrent || !Name || Bits.empty() || !MakeCurrent())
        return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, Name);
    MakeMips(std::vector<DWORD>());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

void GlTexture::MakeMips(std::vector<DWORD> level)
{
    // Called with the texture bound and current; level holds level 0 as ARGB words, or is empty.
    if (MipLevels <= 1)
        return;
    if (level.empty())
        level = ReadPixels();
    if (level.empty())
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    UINT width = Desc.Width, height = Desc.Height;
    std::vector<DWORD> next;
    std::vector<BYTE> blocks;
    for (int mip = 1; mip < MipLevels; ++mip)
    {
        UINT w = 0, h = 0;
        Halve(level, width, height, &next, &w, &h);
        level.swap(next);
        width = w;
        height = h;
        if (Compressed)
        {
            const UINT pitch = Dxt5::BlocksAcross(width) * 16;
            blocks.resize(Dxt5::CompressedSize(width, height));
            Dxt5::Compress(level.data(), width * 4, width, height, blocks.data(), pitch);
            Api->CompressedTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, GLsizei(width), GLsizei(height),
                                         GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GLsizei(blocks.size()), blocks.data());
        }
        else
        {
            glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE,
                            level.data());
        }
    }
    MipsCurrent = true;
}
