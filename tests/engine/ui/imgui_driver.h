#pragma once
// ImGui driven by hand with no window: a context of our own with a fixed
// display size, and frames drawn with the mouse set by the test. A fixture
// derives from it and calls `drive` once its UiSystem exists.

#include <imgui.h>

#include "engine/ui/ui_system.h"

namespace warren::test {

class ImGuiDriver {
public:
    // The display size in ImGui units.
    ImGuiDriver(float width, float height) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // builds the font atlas; nothing draws it
    }
    ~ImGuiDriver() { ImGui::DestroyContext(); }
    ImGuiDriver(const ImGuiDriver&) = delete;
    ImGuiDriver& operator=(const ImGuiDriver&) = delete;

    void drive(UiSystem& ui) { ui_ = &ui; }

    // One drawn frame with the mouse at (x, y) in display units, top-left origin.
    void draw(float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ui_->build_imgui();
        ImGui::Render();
    }
    void draw() { draw(-1, -1, false); }
    // Hover, press, release: ImGui counts a press when the button is let go over it.
    void tap(float x, float y) {
        draw(x, y, false);
        draw(x, y, true);
        draw(x, y, false);
    }

private:
    UiSystem* ui_ = nullptr;
};

}  // namespace warren::test
