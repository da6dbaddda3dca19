#pragma once
// Dear ImGui on the game's window: SDL2 feeds it, OpenGL 3 draws it. One
// window at a time. The window loop calls, in this order:
//
//   ui_init(window, gl_context);         once, after the GL context is made current
//   each frame:
//     while (SDL_PollEvent(&e))
//         if (!ui_process_event(e)) feed_sdl_event(input, e, sdl_viewport(window));
//     scene.frame(dt);                   the scene renders
//     ui_draw(scene);                    over the scene, before SDL_GL_SwapWindow
//                                        (and before reading pixels for a screenshot)
//     apply_cursor(window, input.state());
//   ui_shutdown();                       before the GL context is deleted
//
// Headless runs call none of these; the menus' values live in components
// and work without a window (see ui_system.h).

struct SDL_Window;
typedef union SDL_Event SDL_Event;

namespace warren {

class Scene;

// Makes the ImGui context and its SDL and OpenGL backends. false, with one
// message on the log, when a backend cannot start; ui_draw then does nothing.
bool ui_init(SDL_Window* window, void* gl_context);

// Shows the event to ImGui; true when the menus took it and the game should
// not see it: a finger or mouse press that begins on a panel with a
// background, a button or a slider, and the rest of that press (its moves,
// and a finger's lift). Releases of keys and mouse buttons always reach the
// game, so nothing stays held. While the pointer is locked the mouse belongs
// to the game.
bool ui_process_event(const SDL_Event& e);

// Draws the on-screen controls, the shown panels and the F3 overlay of the
// scene over what the scene rendered into the current framebuffer.
void ui_draw(Scene& scene);

void ui_shutdown();

// The GL context was lost (a browser's GPU reset): forgets the menus' GPU
// objects, which went with it; the next ui_draw on the restored context
// makes them again.
void ui_drop_gpu_objects();

}  // namespace warren
