// The OpenGL backend of the graphics device: Direct3D 9 semantics on an OpenGL 2.1 compatibility context
// with ARB vertex and fragment programs. The shared state block does the bookkeeping; this class draws.
#pragma once

#include "platform/DeviceState.h"
#include "platform/gl/PresentPacer.h"

#include <memory>
#include <string>
#include <vector>

// This header stays free of the system's GL headers, so tests and the program's start-up can include it.
struct SDL_Window;
struct GlApi;
class GlContext;
class GlRenderTarget;
class GlTexture;
class GlVertexShader;
class GlPixelShader;

// Driver features a device can be told to do without, so that the paths for weaker drivers run on any driver.
struct GlFeatureLimits
{
    bool NoClipControl = false;  // depth 0..1 by the projection fix-up instead of ARB_clip_control
    bool NoBgraArrays = false;   // vertex colours reordered per draw instead of read as BGRA
    bool NoS3tc = false;         // DXT5 textures decoded and uploaded as A8R8G8B8
    bool NoPrograms = false;     // no ARB programs: shader versions 0.0, shader creation fails
    bool KeepDxt5 = false;       // DXT5 textures given to OpenGL compressed also where they would be decoded
    int MaxTextureSize = 0;      // above 0: the largest texture side (in the caps, for the back buffer) at most this
};

// The device draws into an off-screen framebuffer that holds the picture top row first (as Direct3D's
// surfaces and textures do) and shows it flipped at Present; depth runs 0..1 and pixel centres lie where
// Direct3D 9 puts them. Render-target textures are framebuffer objects of their own.
class GlDevice : public DeviceState
{
public:
    // A device on the window (an SDL_Window* made with SDL_WINDOW_OPENGL). Null when no OpenGL context can
    // be made there or the driver lacks what the device needs; *failure (when given) says why.
    static GlDevice* Create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters, std::string* failure,
                            const GlFeatureLimits& limits = GlFeatureLimits());

    // What a device on this context can do: shader versions 2.0 when both ARB program extensions exist,
    // else 0.0; texture size, stages, lights and anisotropy from the driver.
    static D3DCAPS9 CapsFor(const GlApi& api);
    // Turns off in the entry-point table what the limits take away.
    static void ApplyLimits(const GlFeatureLimits& limits, GlApi* api);

    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;
    HRESULT CreateVertexShader(const DWORD* tokens, VertexShader** shader) override;
    HRESULT CreatePixelShader(const DWORD* tokens, PixelShader** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT registerCount) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT registerCount) override;

    // Reads a whole surface (the back buffer, a render target's level 0 or a texture's level 0) as ARGB
    // words, top row first. False for a surface of another device or when the driver refuses the read.
    bool ReadSurface(GraphicsSurface* surface, std::vector<DWORD>* pixels, UINT* width, UINT* height);

    // Reads the picture as Present puts it into the window (scaled to the whole window), top row first;
    // false when the driver refuses the read.
    bool ReadWindow(std::vector<DWORD>* pixels, int* width, int* height);

    // Loads ARB program text as the driver would for a shader; false with the driver's message in *why
    // when it is refused (nothing is kept).
    bool CheckProgramText(bool pixel, const std::string& text, std::string* why);

    // The first OpenGL error raised since the last call (0 for none); the rest are dropped. For tests: a
    // state the device translates wrongly shows up here.
    unsigned TakeGlError();

    // An OpenGL object of the device was deleted: its name may come back for a new object, so every binding
    // is given again at the next draw.
    void ForgetBindings();
    // Makes the device's context current (several devices may live side by side) and draws what it has
    // gathered, so OpenGL work that follows sees every draw made so far; false when SDL refuses.
    bool MakeCurrent();

    // For tests: with false every draw goes to OpenGL by itself (what was gathered is drawn first).
    void SetGathering(bool on);
    // Draw calls given to OpenGL since the device was made; a gathered run of draws counts once.
    unsigned long GlDrawCalls() const { return DrawCalls; }

    const GlContext& Context() const { return *Gl; }
    const GlApi& Api() const;
    // The swap interval asked for by the presentation interval (1 = wait for the retrace).
    int SwapInterval() const { return Interval; }
    // Whether the driver took that swap interval.
    bool SwapIntervalTaken() const { return IntervalTaken; }
    // What keeps presents to the display's refresh where the driver does not wait (tests give it a clock of
    // their own).
    PresentPacer& Pacer() { return Pacing; }
    // Why the last shader creation failed ("" when it did not): the driver's message.
    const std::string& ShaderFailure() const { return LastShaderFailure; }

protected:
    ~GlDevice() override;
    GraphicsTexture* NewTexture(const D3DSURFACE_DESC& desc) override;
    VertexShader* NewVertexShader(const DWORD* tokens, std::size_t count) override;
    PixelShader* NewPixelShader(const DWORD* tokens, std::size_t count) override;

private:
    GlDevice(std::unique_ptr<GlContext> context, const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters);
    bool MakeBackBuffer();
    void ApplyPresentInterval();
    // A new program of the class (GlVertexShader or GlPixelShader), or null with the failure kept when the
    // driver lacks that kind of program (the GlApi flag) or refuses this one.
    template <class Program>
    Program* NewProgram(bool GlApi::*supported, const char* missing, const DWORD* tokens, std::size_t count);

    // Draw preparation, each part compared with what was last given to OpenGL.
    GlRenderTarget* TargetOf(GraphicsSurface* surface);
    bool BindTarget();
    void ApplyRasterStates();
    void ApplyFog(bool vertexProgram);
    // True when fog goes by the projected depth (an orthographic projection), with that depth as
    // scale * eye depth + offset; false for fog by the eye depth.
    bool DepthFog(float* scale, float* offset) const;
    void ApplyTransforms(bool vertexProgram);
    void ApplyLighting(bool vertexProgram);
    void ApplyTextures(bool fragmentProgram);
    void ApplySampler(DWORD stage, GlTexture* texture);
    void ApplyPrograms(bool* vertexProgram, bool* fragmentProgram);
    void SetupArrays(const BYTE* vertices, UINT stride, UINT vertexCount, bool vertexProgram);

    // Small draws from memory that find OpenGL's state as the draw before them left it are gathered as
    // triangles and drawn with one call: before any OpenGL call that changes a state they depend on, before a
    // clear, a target change, a read-back or Present, and when the buffer is full.
    bool Gatherable(D3DPRIMITIVETYPE type, UINT vertexCount, UINT stride) const;
    bool SameGatherKey(UINT stride, bool vertexProgram) const;
    void Gather(D3DPRIMITIVETYPE type, const BYTE* vertices, UINT vertexCount, UINT stride, bool vertexProgram);
    void FlushGathered();
    // Called before every OpenGL call that changes what the gathered draws depend on.
    void BeforeChange()
    {
        if (Gathered.Vertices != 0)
            FlushGathered();
    }
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride,
                 UINT vertexCount, const void* indices, D3DFORMAT indexFormat);
    void InvalidateApplied();

    std::unique_ptr<GlContext> Gl;
    std::unique_ptr<GlRenderTarget> BackTarget;
    unsigned WhiteTexture = 0;  // bound to stages that combine without a texture
    int Interval = 1;
    bool IntervalTaken = false;
    PresentPacer Pacing;
    std::string LastShaderFailure;
    bool ShaderCompileFailed = false;
    bool GatherOn = true;
    unsigned long DrawCalls = 0;

    // What OpenGL holds now; Valid false forces everything to be given again.
    struct FogSetting
    {
        DWORD Mode, Colour;
        float Start, End, Density;
    };
    struct Applied
    {
        bool Valid = false;
        unsigned Framebuffer = 0;
        D3DVIEWPORT9 Viewport = {};
        DWORD Render[RenderStateCount] = {};
        D3DMATRIX World = {}, View = {}, Projection = {};
        FogSetting Fog = {};
        int TargetWidth = 0, TargetHeight = 0;
        D3DMATRIX Texture[TextureStageCount] = {};
        DWORD TextureFlags[TextureStageCount] = {};
        bool Lighting = false;
        D3DLIGHT9 Lights[8] = {};
        int LightSlot[8] = {};
        int LightsOn = 0;
        D3DMATERIAL9 Material = {};
        bool MaterialGiven = false;  // OpenGL holds Material, but for the colours that follow the vertex colour
        unsigned ColourMaterial = 0;  // those colours (GL_DIFFUSE, GL_AMBIENT or GL_AMBIENT_AND_DIFFUSE), 0 for none
        DWORD Ambient = 0, LocalViewer = 0, Normalize = 0;
        int UnitsOn = 0;
        unsigned UnitTexture[TextureStageCount] = {};
        DWORD Stage[TextureStageCount][6] = {};
        DWORD TextureFactor = 0;
        UINT VertexProgram = 0, PixelProgram = 0;
        unsigned VertexProgramName = 0, FragmentProgramName = 0;
        int ClientArrays = 0;  // bit per array kept enabled between draws
    } Was;

    UINT VertexConstantsDirtyLow = 0, VertexConstantsDirtyHigh = VertexShaderConstantCount;
    UINT PixelConstantsDirtyLow = 0, PixelConstantsDirtyHigh = PixelShaderConstantCount;
    std::vector<BYTE> ColourScratch;  // vertex colours reordered for drivers without BGRA arrays

    // The gathered draws: triangles in the callers' vertex layout, in a buffer of fixed size (the client
    // arrays point into it while draws are gathered).
    struct GatheredDraws
    {
        std::vector<BYTE> Bytes;
        UINT Vertices = 0;
        UINT Stride = 0;
        DWORD Fvf = 0;
        bool VertexProgram = false;
        DWORD TexCoordIndex[TextureStageCount] = {};
    } Gathered;
};
