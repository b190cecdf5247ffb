// The OpenGL entry points and extension flags the GL device uses beyond OpenGL 1.1, loaded through SDL.
// Only platform/gl includes this header (it pulls in the system's GL headers).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Loaded once per context by GlContext. A null pointer means the entry point is missing; the matching flag
// below says whether the feature as a whole can be used.
struct GlApi
{
    // OpenGL 1.3 multitexture and compressed textures.
    PFNGLACTIVETEXTUREARBPROC ActiveTexture = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC CompressedTexImage2D = nullptr;
    PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC CompressedTexSubImage2D = nullptr;

    // Framebuffer objects (ARB_framebuffer_object, else EXT_framebuffer_object and EXT_framebuffer_blit).
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;

    // ARB_vertex_program and ARB_fragment_program share these.
    PFNGLGENPROGRAMSARBPROC GenProgramsARB = nullptr;
    PFNGLDELETEPROGRAMSARBPROC DeleteProgramsARB = nullptr;
    PFNGLBINDPROGRAMARBPROC BindProgramARB = nullptr;
    PFNGLPROGRAMSTRINGARBPROC ProgramStringARB = nullptr;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC ProgramEnvParameter4fvARB = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC ProgramLocalParameter4fvARB = nullptr;
    PFNGLGETPROGRAMIVARBPROC GetProgramivARB = nullptr;

    // ARB_clip_control.
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;

    bool HasFramebufferObject = false; // off-screen drawing and render targets: required
    bool HasBlit = false;              // Present needs it: required
    bool HasVertexProgram = false;
    bool HasFragmentProgram = false;
    bool HasClipControl = false;       // depth range 0..1 in hardware; else the projection is fixed up
    bool HasS3tc = false;              // DXT5 textures
    bool HasVertexArrayBgra = false;   // ARGB vertex colours read as they are; else converted per draw
    bool HasAnisotropy = false;
    // The driver rasterises on the processor (Mesa's llvmpipe, softpipe or swrast).
    bool SoftwareRasteriser = false;
    // DXT5 textures are given to OpenGL decoded: a software rasteriser samples compressed textures far more
    // slowly than plain ones.
    bool DecodeDxt5 = false;
    int MaxTextureSize = 0;
    int MaxTextureUnits = 0;
    int MaxLights = 0;
    int MaxAnisotropy = 0;
    int MaxVertexProgramEnv = 0;
    int MaxFragmentProgramEnv = 0;

    // Loads the entry points of the current context and fills the flags; false when framebuffer objects or
    // the framebuffer blit are missing (the device cannot work without them). Reason in *why when given.
    bool Load(const char** why);

    // True when the current context lists the extension (exact name match).
    static bool HasExtension(const char* name);
};
