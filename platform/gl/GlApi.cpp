// Loading of the OpenGL entry points beyond 1.1 through SDL_GL_GetProcAddress, with EXT fallbacks for
// framebuffer objects, and the capability flags the GL device reads.
#include "platform/gl/GlApi.h"

#include <SDL2/SDL.h>
#include <cstring>

namespace
{
// Tries the core name first and the fallback only when that returns null. When both fail the slot
// stays null, and the capability flags below test for that.
template <typename T> void LoadProc(T& slot, const char* name, const char* fallback = nullptr)
{
    slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    if (!slot && fallback)
        slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(fallback));
}

// When the query is refused, value keeps its 0. The error it raises is drained after all the
// queries.
int GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
}

// glGetString may give a null list, for example in a core profile context; that, a null name or an
// empty name all give false.
bool GlApi::HasExtension(const char* name)
{
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list || !name || !*name)
        return false;
    const size_t length = std::strlen(name);
    // strstr also finds names inside longer names. A hit counts only when it is bounded by spaces
    // or the list's end, so "GL_ARB_vertex_program" is not found in "GL_ARB_vertex_program2".
    // After each hit the scan moves on by the name's length.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
    {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Resets every slot and flag first, so calling Load again leaves nothing from an earlier context.
// Only multitexture, framebuffer objects and blit are required; every other capability only sets a
// flag.
bool GlApi::Load(const char** why)
{
    *this = GlApi();
    LoadProc(ActiveTexture, "glActiveTexture", "glActiveTextureARB");
    LoadProc(ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
    LoadProc(CompressedTexImage2D, "glCompressedTexImage2D", "glCompressedTexImage2DARB");
    LoadProc(CompressedTexSubImage2D, "glCompressedTexSubImage2D", "glCompressedTexSubImage2DARB");

    LoadProc(GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
    LoadProc(DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    LoadProc(BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
    LoadProc(FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    LoadProc(FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    LoadProc(CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    LoadProc(GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
    LoadProc(DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    LoadProc(BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
    LoadProc(RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
    LoadProc(BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
    LoadProc(GenerateMipmap, "glGenerateMipmap", "glGenerateMipmapEXT");

    LoadProc(GenProgramsARB, "glGenProgramsARB");
    LoadProc(DeleteProgramsARB, "glDeleteProgramsARB");
    LoadProc(BindProgramARB, "glBindProgramARB");
    LoadProc(ProgramStringARB, "glProgramStringARB");
    LoadProc(ProgramEnvParameter4fvARB, "glProgramEnvParameter4fvARB");
    LoadProc(ProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
    LoadProc(GetProgramivARB, "glGetProgramivARB");

    LoadProc(ClipControl, "glClipControl");

    // Framebuffer objects need the extension and all ten entries except BlitFramebuffer. Blit is
    // judged on its own from the ARB extension or GL_EXT_framebuffer_blit.
    const bool fboExtension = HasExtension("GL_ARB_framebuffer_object") || HasExtension("GL_EXT_framebuffer_object");
    HasFramebufferObject = fboExtension && GenFramebuffers && DeleteFramebuffers && BindFramebuffer &&
                           FramebufferTexture2D && FramebufferRenderbuffer && CheckFramebufferStatus &&
                           GenRenderbuffers && DeleteRenderbuffers && BindRenderbuffer && RenderbufferStorage;
    HasBlit = (HasExtension("GL_ARB_framebuffer_object") || HasExtension("GL_EXT_framebuffer_blit")) && BlitFramebuffer;
    // One set of ARB program entries serves both vertex and fragment programs. Each flag also
    // needs its own extension, so a driver with only one of the extensions gets only that flag.
    const bool programEntries = GenProgramsARB && DeleteProgramsARB && BindProgramARB && ProgramStringARB &&
                                ProgramEnvParameter4fvARB && ProgramLocalParameter4fvARB && GetProgramivARB;
    HasVertexProgram = programEntries && HasExtension("GL_ARB_vertex_program");
    HasFragmentProgram = programEntries && HasExtension("GL_ARB_fragment_program");
    HasClipControl = ClipControl && HasExtension("GL_ARB_clip_control");
    HasS3tc = CompressedTexImage2D && HasExtension("GL_EXT_texture_compression_s3tc");
    HasVertexArrayBgra = HasExtension("GL_ARB_vertex_array_bgra") || HasExtension("GL_EXT_vertex_array_bgra");
    HasAnisotropy = HasExtension("GL_EXT_texture_filter_anisotropic") || HasExtension("GL_ARB_texture_filter_anisotropic");

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The software rasteriser is found by substring in the renderer string, and that alone turns
    // on DecodeDxt5.
    SoftwareRasteriser = renderer != nullptr && (std::strstr(renderer, "llvmpipe") != nullptr ||
                                                 std::strstr(renderer, "softpipe") != nullptr ||
                                                 std::strstr(renderer, "swrast") != nullptr);
    DecodeDxt5 = SoftwareRasteriser;

    MaxTextureSize = GetInt(GL_MAX_TEXTURE_SIZE);
    MaxTextureUnits = GetInt(GL_MAX_TEXTURE_UNITS);
    MaxLights = GetInt(GL_MAX_LIGHTS);
    // Without the anisotropy extension its limit is not queried and stays 1, which means no
    // anisotropic filtering.
    MaxAnisotropy = HasAnisotropy ? GetInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    // GetProgramivARB is null unless programEntries held, so the program limits are read only
    // behind these flags. Otherwise they keep the values from the reset.
    if (HasVertexProgram)
    {
        GLint value = 0;
        GetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &value);
        MaxVertexProgramEnv = value;
    }
    if (HasFragmentProgram)
    {
        GLint value = 0;
        GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &value);
        MaxFragmentProgramEnv = value;
    }
    // Clears every pending GL error, including any raised by the limit queries above, so that
    // later error checks start from a clear state.
    while (glGetError() != GL_NO_ERROR)
    {
    }

    // The first missing requirement in this order becomes the reason. Load returns true only when
    // reason is null, and why may be null when the caller does not want the reason.
    const char* reason = nullptr;
    if (!ActiveTexture || !ClientActiveTexture)
        reason = "OpenGL multitexture is not available";
    else if (!HasFramebufferObject)
        reason = "OpenGL framebuffer objects are not available";
    else if (!HasBlit)
        reason = "OpenGL framebuffer blit is not available";
    if (why)
        *why = reason;
    return reason == nullptr;
}
