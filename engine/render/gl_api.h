/*
 * Keeps the renderer's OpenGL entry points in one macro list, which is expanded here into extern
 * declarations and in gl_api.cpp into definitions and lookups, so the three cannot drift apart.
 * The pointers start out null: load must run with a context current before the first call through
 * any of them, and its result should be checked, since a missing function leaves its pointer null.
 * The pointers are shared by the whole program, so a second load replaces them for every user.
 */
#pragma once
// The OpenGL functions the renderer calls, loaded at run time through the
// window's loader (SDL_GL_GetProcAddress), so the same code runs on an
// OpenGL 3.3 core context on desktops and an OpenGL ES 3.0 context on
// phones. Only functions both have are listed. Call them as gl::Clear(...).

#include <string>

#include <GL/glcorearb.h>

namespace warren::gl {

// Each entry pairs a pointer type from glcorearb.h with the function's name without its gl prefix.
// X(PFNGLCLEARPROC, Clear) becomes an extern declaration below, a null pointer named Clear in
// gl_api.cpp, and a lookup of "glClear" in load. The type must belong to the name, because load
// casts the address and the compiler cannot notice a mismatch. Every entry is required: adding one
// that some context lacks makes load fail there. Each line but the last needs its closing
// backslash, and a line comment inside the list would swallow the entries after it.
#define WARREN_GL_FUNCTIONS(X)                                                          \
    X(PFNGLGETSTRINGPROC, GetString)                                                     \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                   \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                 \
    X(PFNGLGETERRORPROC, GetError)                                                       \
    X(PFNGLENABLEPROC, Enable)                                                           \
    X(PFNGLDISABLEPROC, Disable)                                                         \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                     \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                     \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                     \
    X(PFNGLCULLFACEPROC, CullFace)                                                       \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                     \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                             \
    X(PFNGLVIEWPORTPROC, Viewport)                                                       \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                   \
    X(PFNGLCLEARPROC, Clear)                                                             \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                     \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                   \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                 \
    X(PFNGLFINISHPROC, Finish)                                                           \
    X(PFNGLCREATESHADERPROC, CreateShader)                                               \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                               \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                             \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                 \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                       \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                               \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                             \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                               \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                 \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                               \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                     \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                             \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                   \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                     \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                     \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                     \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                                     \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                     \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                       \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                   \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                             \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                   \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                   \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                         \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                   \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                         \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                       \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                 \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                 \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                                               \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)                             \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                   \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced)                                 \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                 \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                 \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                             \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                   \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                             \
    X(PFNGLTEXPARAMETERFPROC, TexParameterf)                                             \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                           \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                         \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                   \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                           \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                 \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                   \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                       \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                 \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                       \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)           \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                         \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

// Declares without defining, because this header can be included by many source files; the single
// definition of each pointer is in gl_api.cpp. Dropping extern would define every pointer again in
// each including file and break the link.
#define WARREN_GL_DECLARE(type, name) extern type name;
WARREN_GL_FUNCTIONS(WARREN_GL_DECLARE)
#undef WARREN_GL_DECLARE

// Anisotropic filtering (an extension on both desktop and phones).
inline constexpr GLenum k_texture_max_anisotropy = 0x84FE;
// The constant above is the texture parameter that sets the filtering level; this one is the query
// for the highest level the driver supports. On the 3.3 and ES 3.0 contexts used here, both are
// valid only if the driver offers the extension; otherwise OpenGL raises GL_INVALID_ENUM, so test
// for it before using either.
inline constexpr GLenum k_max_texture_max_anisotropy = 0x84FF;

using Loader = void* (*)(const char* name);

// Loads every function with the current context's loader. False, with the
// names of the missing functions in *error, when one cannot be found.
bool load(Loader loader, std::string* error);
// True only if the latest load found every function; false before the first load and after a
// failed one. A failed load still leaves the functions it did find set, so one non-null pointer
// does not show that the rest are usable. The flag says nothing about whether a context is current
// now.
bool loaded();

}  // namespace warren::gl
