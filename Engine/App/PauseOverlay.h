#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstdint>
#include <string>

namespace QOR {

class Renderer;
struct Letterbox;
struct Texture;

// The pointer as the pause overlay's immediate-mode buttons see it. It survives between frames: a
// press is carried in `active` from the frame it began in to the frame it ends in.
struct OverlayPointer {
    int32_t mouseX = 0; // design units
    int32_t mouseY = 0;
    uint32_t mouseDown = 0; // button bits; 0 while outside the letterboxed picture
    int32_t hot = 0;        // the button under the pointer this frame, 0 for none
    int32_t active = 0;     // the button the press began on; -1 when it began on none
};

// Takes this frame's pointer: the window position in pixels and the held buttons, mapped into design
// units through the letterbox. A press outside the picture counts as no press.
void BeginOverlayFrame(OverlayPointer& pointer, float windowX, float windowY, uint32_t buttons, const Letterbox& box);
// Whether a button is drawn highlighted, and how it is offset: pressed (+1, +1) or hovered (-1, -1).
struct OverlayButtonLook {
    bool highlighted = false;
    Point offset;
    float alpha = 1.0f;
};
// One button of `size` at `position`: updates hot and active, says how to draw it and whether it was
// clicked (the press began on it and was released over it).
bool OverlayButton(OverlayPointer& pointer, int32_t id, Point position, Point size, bool enabled,
    OverlayButtonLook& look);
// Ends the frame: a release clears the press; a press that began on no button is marked -1, so that
// dragging it onto a button clicks nothing.
void EndOverlayFrame(OverlayPointer& pointer);

// The pause overlay: a half-dark veil over the game, a panel and three buttons (bottom: back to the
// main menu; middle: options; top: continue). Each frame it is shown it draws itself and learns which
// button was clicked; the caller acts on that after the frame has ended, so that nothing a button's
// action frees is still used by the frame's recorded drawing.
class PauseOverlay {
public:
    enum Button : int32_t { kNone = 0, kMainMenu = 1, kOptions = 2, kContinue = 3 };

    // Which of the two conditional buttons can be clicked this frame.
    struct Enabled {
        bool mainMenu = true;
        bool options = true;
    };

    PauseOverlay() = default;
    ~PauseOverlay();
    PauseOverlay(const PauseOverlay&) = delete;
    PauseOverlay& operator=(const PauseOverlay&) = delete;

    // Loads the veil from "data/white.jpg" and the panel and buttons from "DataLocal/<language>/",
    // each file falling back on its own to "data/". Loads nothing while no renderer exists.
    void Load(const std::string& language);
    // Frees the textures through the renderer, when it still exists.
    void Free();
    // The file each picture comes from, for a language folder ("DataLocal/<language>/").
    static std::string PicturePath(const std::string& languageFolder, const char* name);

    // Draws the overlay for this frame and returns the button clicked, kNone for none.
    Button Run(Renderer& renderer, const Enabled& enabled);

    OverlayPointer& Pointer() { return pointer_; }
    Texture* Veil() const { return veil_; }
    Texture* Panel() const { return panel_; }
    Texture* ButtonImage(int32_t button, int32_t state) const { return buttons_[button][state]; }

private:
    OverlayPointer pointer_;
    Texture* veil_ = nullptr;
    Texture* panel_ = nullptr;
    Texture* buttons_[3][2] = {}; // [button image 0..2][0 normal, 1 highlighted]
};

} // namespace QOR
