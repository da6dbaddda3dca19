# The web build's toolchain: emscripten's, with the libraries that
# app/web/build_deps.sh built for WebAssembly as the only place to find
# packages, pkg-config modules and headers. Used as
#   WARREN_WEB_DEPS=DIR/prefix cmake -S . -B BUILD -DCMAKE_TOOLCHAIN_FILE=app/web/toolchain.cmake
# (the Makefile's `web` target does it).
find_program(WARREN_EMCC emcc REQUIRED)
get_filename_component(_warren_emcc "${WARREN_EMCC}" REALPATH)
get_filename_component(_warren_emroot "${_warren_emcc}" DIRECTORY)
include("${_warren_emroot}/cmake/Modules/Platform/Emscripten.cmake")

# The environment carries the prefix into CMake's own test projects too.
if(NOT DEFINED ENV{WARREN_WEB_DEPS})
  message(FATAL_ERROR "WARREN_WEB_DEPS names no folder: set it to build_deps.sh's prefix")
endif()
set(WARREN_WEB_DEPS "$ENV{WARREN_WEB_DEPS}")
# Ahead of emscripten's own folder, whose SDL2 package names its SDL port.
list(PREPEND CMAKE_FIND_ROOT_PATH "${WARREN_WEB_DEPS}")
list(PREPEND CMAKE_PREFIX_PATH "${WARREN_WEB_DEPS}")
set(SDL2_DIR "${WARREN_WEB_DEPS}/lib/cmake/SDL2" CACHE PATH "SDL2 built for the web" FORCE)
# The packages' headers as -I, ahead of the SDL 1 headers emcc puts on the
# system path, so <SDL.h> is SDL2's.
set(CMAKE_NO_SYSTEM_FROM_IMPORTED ON)
set(ENV{PKG_CONFIG_LIBDIR} "${WARREN_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# app/web/include: what the browser's C++ library lacks (<coroutine>).
# No fused multiply-adds, as in the desktop build (GCC in ISO mode): wasm has
# no such instruction, but the compiler folds constant ones fused.
set(CMAKE_C_FLAGS_INIT "-isystem ${WARREN_WEB_DEPS}/include -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${CMAKE_CURRENT_LIST_DIR}/include -isystem ${WARREN_WEB_DEPS}/include -Wno-deprecated-experimental-coroutine -ffp-contract=off")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${WARREN_WEB_DEPS}/lib")
