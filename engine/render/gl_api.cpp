/*
 * Defines the function pointers from the list in gl_api.h and fills them through the given loader.
 * load tries every name before returning, so the error lists all the missing functions at once.
 */
#include "engine/render/gl_api.h"

namespace warren::gl {

#define WARREN_GL_DEFINE(type, name) type name = nullptr;
WARREN_GL_FUNCTIONS(WARREN_GL_DEFINE)
#undef WARREN_GL_DEFINE

namespace {
bool g_loaded = false;
}

bool load(Loader loader, std::string* error) {
    std::string missing;
// For Clear this looks up "glClear". A null loader counts every function as missing.
#define WARREN_GL_LOAD(type, name)                                              \
    name = reinterpret_cast<type>(loader ? loader("gl" #name) : nullptr);      \
    if (!name) missing += (missing.empty() ? "gl" : ", gl") + std::string(#name);
    WARREN_GL_FUNCTIONS(WARREN_GL_LOAD)
#undef WARREN_GL_LOAD
    g_loaded = missing.empty();
    if (!g_loaded && error) *error = "OpenGL functions not found: " + missing;
    return g_loaded;
}

bool loaded() { return g_loaded; }

}  // namespace warren::gl
