// The graphics layer's own constants, result codes and records, with Direct3D 9's documented numeric values,
// so engine code reads as it would on Direct3D and the values (cull mode 3, lighting 137, ...) are the same.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------------------
// Basic words
// ---------------------------------------------------------------------------------------------------------
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using HRESULT = std::int32_t;
using D3DCOLOR = std::uint32_t;  // ARGB word: byte 0 blue, 1 green, 2 red, 3 alpha

// The device window. What it points at belongs to the backend (the GL backend takes an SDL_Window*; the null
// backend ignores it).
using HWND = void*;

// A result fails when its sign bit is set, so every value from 0x80000000 upward (read as
// unsigned) is a failure, while 0 and the MakeD3DStatus codes succeed.
inline constexpr bool FAILED(HRESULT result) { return result < 0; }
inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }

// Each channel is cut to 8 bits before it is shifted, so no argument spills into its neighbour:
// D3DCOLOR_ARGB(255, 255, 0, 0) is 0xFFFF0000, and a red of 0x1FF still gives 0xFF.
inline constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// The first character goes into the lowest byte. Each character is cast through BYTE first, so one
// above 0x7F is not sign-extended into the upper bytes: 'D', 'X', 'T', '5' gives 0x35545844.
inline constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

// ---------------------------------------------------------------------------------------------------------
// Result codes (the renderer's error table describes each of these)
// ---------------------------------------------------------------------------------------------------------
inline constexpr HRESULT MakeD3DResult(DWORD code) { return HRESULT(0x88760000u | code); }
// Status codes share their low bits with failure codes but leave the sign bit clear:
// MakeD3DResult(2156) is 0x8876086C, which is negative, while MakeD3DStatus(2159) is 0x0876086F,
// which is not.
inline constexpr HRESULT MakeD3DStatus(DWORD code) { return HRESULT(0x08760000u | code); }

// S_OK and D3D_OK are both 0, so a result can be compared with either one.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT D3D_OK = 0;
// These general codes also have the sign bit set, so FAILED catches them the same way it catches
// the device codes.
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);

// Built as a status, so FAILED is false for it; a caller that only tests FAILED treats it as
// success.
inline constexpr HRESULT D3DOK_NOAUTOGEN = MakeD3DStatus(2159);
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DResult(2074);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DResult(2075);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DResult(2076);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DResult(2077);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DResult(2078);
inline constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DResult(2079);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DResult(2081);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DResult(2082);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DResult(2086);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
inline constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
// These two track a lost device: TestCooperativeLevel returns DEVICELOST while Reset cannot be
// called yet, and DEVICENOTRESET once it can.
inline constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
// The refusal that most device calls return; every refusal in GraphicsTexture and GraphicsSurface
// is this code.
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);

// ---------------------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------------------
inline constexpr UINT D3D_SDK_VERSION = 31;
// Adapter 0, the only adapter a factory accepts.
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// A factory accepts only D3DDEVTYPE_HAL; its GetDeviceCaps answers the other types with
// D3DERR_NOTAVAILABLE.
enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

// Behaviour flags for CreateDevice. Each is its own bit, so they combine with |.
inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x00000002;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x00000004;
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
// Only the no-multisampling type has a name here, so MultiSampleType can be spelled only as none.
enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };

// DEFAULT is 0, so a D3DPRESENT_PARAMETERS zeroed before use asks for the default interval.
// IMMEDIATE sits alone in the top bit.
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
inline constexpr UINT D3DPRESENT_INTERVAL_TWO = 0x00000002;
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// ---------------------------------------------------------------------------------------------------------
// Formats, pools, usage
// ---------------------------------------------------------------------------------------------------------
enum D3DFORMAT : DWORD {
    // Depth and index formats share this enum with colour formats. CreateTexture accepts only
    // A8R8G8B8, X8R8G8B8 and DXT5, and indexed draws only INDEX16 and INDEX32.
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // The compressed formats are FOURCC words made as MAKEFOURCC makes them, far above the other
    // values, so a table indexed by D3DFORMAT cannot hold them.
    D3DFMT_DXT1 = 0x31545844,  // MAKEFOURCC('D', 'X', 'T', '1')
    D3DFMT_DXT5 = 0x35545844,  // MAKEFOURCC('D', 'X', 'T', '5')
};

// Render-target textures must use D3DPOOL_DEFAULT, which is 0.
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

// Usage bits combine with |. GraphicsTexture tests D3DUSAGE_RENDERTARGET to decide that it keeps
// no level-0 bytes.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x00000001;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x00000002;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x00000200;
// With this bit set, the backend makes the levels beyond 0 itself; GetLevelCount still reports 1.
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

enum D3DRESOURCETYPE : DWORD { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3 };

// Of these, only READONLY changes what GraphicsTexture does: its unlock then skips the upload.
// DISCARD is not tested there.
inline constexpr DWORD D3DLOCK_READONLY = 0x00000010;
inline constexpr DWORD D3DLOCK_DISCARD = 0x00002000;

// ---------------------------------------------------------------------------------------------------------
// Clears, primitives, vertex formats, transforms
// ---------------------------------------------------------------------------------------------------------
inline constexpr DWORD D3DCLEAR_TARGET = 0x00000001;
// Clear flags combine with |: D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER is 3.
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x00000002;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x00000004;

// Draw counts are primitives, not vertices: 10 primitives of D3DPT_TRIANGLELIST read 30 vertices,
// and 10 of D3DPT_TRIANGLESTRIP read 12.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

inline constexpr DWORD D3DFVF_XYZ = 0x002;
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
// The position mask spans bits 1 to 3 and bit 14, and a position is read by comparing the whole
// field: 0x006, with both XYZ and XYZRHW set, matches neither.
inline constexpr DWORD D3DFVF_POSITION_MASK = 0x400E;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of texture coordinate sets sits in bits 8 to 11, so D3DFVF_TEX2 is 2 << 8 and the
// field holds at most 15.
inline constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX0 = 0x000;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX3 = 0x300;
inline constexpr DWORD D3DFVF_TEX4 = 0x400;
inline constexpr DWORD D3DFVF_TEX5 = 0x500;
inline constexpr DWORD D3DFVF_TEX6 = 0x600;
inline constexpr DWORD D3DFVF_TEX7 = 0x700;
inline constexpr DWORD D3DFVF_TEX8 = 0x800;

// The size in bytes of one vertex of a flexible vertex format made of the bits above (all texture coordinate
// sets two floats): XYZ 12, XYZRHW 16, NORMAL 12, PSIZE 4, DIFFUSE 4, SPECULAR 4, 8 per texture set.
inline constexpr UINT FvfVertexSize(DWORD fvf)
{
    UINT size = 0;
    // Only an exact XYZ or XYZRHW field adds bytes; any other value in the position field adds
    // none.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) size += 12;
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) size += 16;
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    // Example: D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 gives 12 + 4 + 8 = 24, and D3DFVF_XYZRHW
    // | D3DFVF_DIFFUSE | D3DFVF_TEX2 gives 16 + 4 + 16 = 36. The draws refuse a stride below this.
    size += 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    return size;
}

// The world matrix is 256, far from the view, projection and texture values 2 to 23, so the eleven
// states accepted do not form one range.
enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};

// ---------------------------------------------------------------------------------------------------------
// Render states
// ---------------------------------------------------------------------------------------------------------
enum D3DRENDERSTATETYPE : DWORD {
    // Each value is the state's Direct3D number and serves directly as its index into a table of
    // RenderStateCount entries.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_COLORWRITEENABLE = 168,
    // The largest named state, D3DRS_BLENDOP at 171, is below RenderStateCount.
    D3DRS_BLENDOP = 171,
};
// Render states are kept in a table indexed by the state number.
inline constexpr UINT RenderStateCount = 256;

// Depth-buffer modes: 0 turns the depth test off.
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
// Culling starts at 1, so D3DCULL_NONE is 1 rather than 0.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
enum D3DBLENDOP : DWORD { D3DBLENDOP_ADD = 1 };

// Comparison functions start at 1; 0 names none of them.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// Blend factors start at 1, so a zeroed state holds no valid factor.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

// ---------------------------------------------------------------------------------------------------------
// Texture stages and samplers
// ---------------------------------------------------------------------------------------------------------
inline constexpr UINT TextureStageCount = 8;   // blend stages with texture-stage states
// There are sixteen sampler slots but only eight stages with stage states, so sampler 8 to 15 is
// valid for SetSamplerState but not for SetTextureStageState.
inline constexpr UINT SamplerCount = 16;       // texture and sampler slots

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
// The largest named stage state, D3DTSS_RESULTARG at 28, fits in the 33 entries.
inline constexpr UINT TextureStageStateCount = 33;  // table size per stage, indexed by the state number

// D3DTOP_SUBTRACT is 10; no operation here is numbered 9.
enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_SUBTRACT = 10,
};

// An argument holds a source in its low four bits and modifier bits above them: D3DTA_TEXTURE |
// D3DTA_COMPLEMENT is 0x12, and masking with D3DTA_SELECTMASK gives back 2.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0000000F;
inline constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
inline constexpr DWORD D3DTA_CURRENT = 0x00000001;
inline constexpr DWORD D3DTA_TEXTURE = 0x00000002;
inline constexpr DWORD D3DTA_TFACTOR = 0x00000003;
inline constexpr DWORD D3DTA_SPECULAR = 0x00000004;
inline constexpr DWORD D3DTA_TEMP = 0x00000005;
inline constexpr DWORD D3DTA_CONSTANT = 0x00000006;
inline constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

// The coordinate count sits in the low bits and PROJECTED is a separate bit, so D3DTTFF_COUNT3 |
// D3DTTFF_PROJECTED is 259.
enum D3DTEXTURETRANSFORMFLAGS : DWORD {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    D3DTTFF_PROJECTED = 256,
};

enum D3DSAMPLERSTATETYPE : DWORD {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
};
// The largest named sampler state, D3DSAMP_MAXANISOTROPY at 10, fits in the 14 entries.
inline constexpr UINT SamplerStateCount = 14;  // table size per sampler, indexed by the state number

enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

// SetAutoGenFilterType keeps only POINT or LINEAR and refuses NONE and ANISOTROPIC.
enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// ---------------------------------------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------------------------------------
enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
inline constexpr UINT LightCount = 32;  // light slots a device keeps (indices 0..31)

// ---------------------------------------------------------------------------------------------------------
// Caps bits the engine reads
// ---------------------------------------------------------------------------------------------------------
inline constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
// Caps bits are tested with & against the D3DCAPS9 field of the same prefix.
inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
inline constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x00004000;
inline constexpr DWORD D3DPTEXTURECAPS_NOPROJECTEDBUMPENV = 0x00200000;
inline constexpr DWORD D3DFVFCAPS_TEXCOORDCOUNTMASK = 0x0000FFFF;
inline constexpr DWORD D3DFVFCAPS_DONOTSTRIPELEMENTS = 0x00080000;
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x00000010;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x00000020;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x00000040;
inline constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x00000400;
inline constexpr DWORD D3DPMISCCAPS_PERSTAGECONSTANT = 0x00008000;
inline constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
inline constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x00000100;
inline constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x00020000;

// Shader version words as the caps carry them: bits 8..15 major, bits 0..7 minor.
inline constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
// Vertex and pixel words differ only in their top half: D3DVS_VERSION(2, 0) is 0xFFFE0200 and
// D3DPS_VERSION(2, 0) is 0xFFFF0200, so a version compares as a plain number only with a word of
// its own kind. Major and minor must be below 256, since they are not masked.
inline constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }
// Reads back the second-lowest byte and ignores the top half: D3DSHADER_VERSION_MAJOR(0xFFFF0103)
// is 1, and D3DSHADER_VERSION_MINOR gives 3.
inline constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
inline constexpr DWORD D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

// D3DX filter flags (LoadSurfaceFromMemory).
inline constexpr DWORD D3DX_FILTER_NONE = 1;
// The D3DX filters start at 1, so 0 is not a filter.
inline constexpr DWORD D3DX_FILTER_POINT = 2;
inline constexpr DWORD D3DX_FILTER_LINEAR = 3;

// ---------------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------------
struct RECT {
    // right and bottom lie one past the last pixel: a texture's whole-level lock compares right
    // with Width and bottom with Height.
    LONG left, top, right, bottom;
};

// The same edges as RECT under other names; Clear takes an array of these.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};

struct D3DVECTOR {
    float x, y, z;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};

// 4x4 floats, m[row][column]; row vectors, so the translation is in m[3][0..2].
struct D3DMATRIX {
    float m[4][4];
};

struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// SetRenderTarget resets these to the target's whole size; MinZ and MaxZ give the depth range.
struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Passed to CreateDevice and passed again to Reset, which resizes the back buffer from it;
// hDeviceWindow means what the backend makes of it.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// A texture and its level-0 surface share this record, but both GetLevelDesc and the surface
// report Type as D3DRTYPE_SURFACE.
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DLOCKED_RECT {
    // For a DXT5 texture 8 blocks wide, Pitch is 8 * 16 = 128.
    INT Pitch;    // bytes from one row to the next (for DXT5: one row of 4x4 blocks)
    void* pBits;
};

// Driver and Description are arrays of this size; DeviceName has 32 bytes.
inline constexpr UINT MAX_DEVICE_IDENTIFIER_STRING = 512;

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    DWORD VendorId;
    DWORD DeviceId;
};

// The capabilities the engine reads (a subset of Direct3D 9's caps record, same field names).
struct D3DCAPS9 {
    // Only the fields listed here exist, so code that reads another Direct3D caps field does not
    // compile against this record.
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD TextureCaps;
    DWORD FVFCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxAnisotropy;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD MaxActiveLights;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD NumSimultaneousRTs;
    // These hold words as D3DVS_VERSION and D3DPS_VERSION make them.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
};

// Float render states (fog start, end, density) travel as their 32-bit patterns.
inline DWORD FloatToDword(float value)
{
    DWORD word;
    static_assert(sizeof(word) == sizeof(value));
    // Copies the bits rather than converting the value: 1.0f becomes 0x3F800000, not 1. Copying
    // instead of casting a pointer avoids reading a float through an integer type.
    __builtin_memcpy(&word, &value, sizeof(word));
    return word;
}

inline float DwordToFloat(DWORD word)
{
    float value;
    // The exact inverse of FloatToDword, so a fog value set and read back keeps every bit.
    __builtin_memcpy(&value, &word, sizeof(value));
    return value;
}
