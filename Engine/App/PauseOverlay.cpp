#include "App/PauseOverlay.h"

#include "Foundation/Files/FileSystem.h"
#include "Foundation/Renderer/EventPump.h"
#include "Foundation/Renderer/Projection.h"
#include "Foundation/Renderer/Renderer.h"

#include <cstdio>

namespace QOR {

void BeginOverlayFrame(OverlayPointer& pointer, float windowX, float windowY, uint32_t buttons, const Letterbox& box)
{
    const bool inside = box.offsetX <= windowX && windowX <= box.farRight && box.offsetY <= windowY &&
        windowY <= box.farBottom;
    pointer.mouseDown = inside ? buttons : 0;
    pointer.mouseX = int32_t((windowX - box.offsetX) * box.unitsPerPixel + box.visibleLeft);
    pointer.mouseY = int32_t((windowY - box.offsetY) * box.unitsPerPixel + box.visibleTop);
    pointer.hot = 0;
}

bool OverlayButton(OverlayPointer& pointer, int32_t id, Point position, Point size, bool enabled,
    OverlayButtonLook& look)
{
    const float x = float(pointer.mouseX);
    const float y = float(pointer.mouseY);
    if (enabled && position.x <= x && x < position.x + size.x && position.y <= y && y < position.y + size.y) {
        pointer.hot = id;
        if (pointer.active == 0 && pointer.mouseDown != 0)
            pointer.active = id;
    }
    look.highlighted = enabled && pointer.hot == id;
    look.offset = !look.highlighted ? Point{0.0f, 0.0f}
        : pointer.active == id      ? Point{1.0f, 1.0f}
                                    : Point{-1.0f, -1.0f};
    look.alpha = enabled ? 1.0f : 0.5f;
    return enabled && pointer.mouseDown == 0 && pointer.hot == id && pointer.active == id;
}

void EndOverlayFrame(OverlayPointer& pointer)
{
    if (pointer.mouseDown == 0)
        pointer.active = 0;
    else if (pointer.active == 0)
        pointer.active = -1;
}

PauseOverlay::~PauseOverlay()
{
    Free();
}

std::string PauseOverlay::PicturePath(const std::string& languageFolder, const char* name)
{
    std::string localised = languageFolder + name;
    if (!languageFolder.empty() && FS::FileExists(localised))
        return localised;
    return std::string("data/") + name;
}

void PauseOverlay::Load(const std::string& language)
{
    Free();
    if (TheRenderer == nullptr)
        return;
    const std::string folder = "DataLocal/" + language + "/";
    veil_ = TheRenderer->LoadTexture("data/white.jpg");
    panel_ = TheRenderer->LoadTexture(PicturePath(folder, "ps_bg.png").c_str());
    char name[32];
    for (int32_t button = 0; button < 3; ++button)
        for (int32_t state = 0; state < 2; ++state) {
            std::snprintf(name, sizeof name, "ps_button%i%i.png", int(button), int(state));
            buttons_[button][state] = TheRenderer->LoadTexture(PicturePath(folder, name).c_str());
        }
}

void PauseOverlay::Free()
{
    Texture* all[] = {veil_, panel_, buttons_[0][0], buttons_[0][1], buttons_[1][0], buttons_[1][1],
        buttons_[2][0], buttons_[2][1]};
    if (TheRenderer != nullptr)
        for (Texture* texture : all)
            if (texture != nullptr)
                TheRenderer->FreeTexture(texture);
    veil_ = panel_ = nullptr;
    for (auto& images : buttons_)
        images[0] = images[1] = nullptr;
}

namespace {

const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};

Point SizeOf(const Texture* texture)
{
    return texture ? Point{texture->width, texture->height} : Point{0.0f, 0.0f};
}

// A missing picture (a load the user chose to go on from) is skipped, not drawn from null.
void DrawWhole(Renderer& renderer, Texture* texture, Point position, float alpha, const Color& color)
{
    if (texture == nullptr)
        return;
    renderer.DrawSprite(texture, position, Point{0.0f, 0.0f}, SizeOf(texture), alpha, 0.0f, color, Point{0.0f, 0.0f},
        Point{1.0f, 1.0f}, kBlendAlpha);
}

} // namespace

PauseOverlay::Button PauseOverlay::Run(Renderer& renderer, const Enabled& enabled)
{
    // The frame's view, as the game's update saw it: the pump after that update must not take a
    // quick click away from the overlay.
    BeginOverlayFrame(pointer_, Mouse.frameX, Mouse.frameY, Mouse.FrameButtons(), renderer.Projection());
    const float width = float(renderer.DesignWidth());
    const float height = float(renderer.DesignHeight());

    if (veil_ != nullptr)
        renderer.DrawSprite(veil_, Point{0.0f, 0.0f}, Point{0.0f, 0.0f}, Point{width, height}, 0.5f, 0.0f, kBlack,
            Point{0.0f, 0.0f}, Point{1.0f, 1.0f}, kBlendAlpha);
    const Point panelSize = SizeOf(panel_);
    DrawWhole(renderer, panel_, Point{(width - panelSize.x) * 0.5f + 24.0f, (height - panelSize.y) * 0.5f}, 1.0f,
        kWhite);

    const float step = SizeOf(buttons_[0][0]).y + 10.0f;
    const float top = (height - (3.0f * step - 30.0f)) * 0.5f;
    const struct {
        Button id;
        float y;
        bool enabled;
    } rows[] = {
        {kMainMenu, top + 2.0f * step, enabled.mainMenu},
        {kOptions, top + step, enabled.options},
        {kContinue, top, true},
    };
    Button clicked = kNone;
    for (const auto& row : rows) {
        Texture* normal = buttons_[row.id - 1][0];
        Texture* highlighted = buttons_[row.id - 1][1];
        const Point size = SizeOf(normal);
        const Point position{(width - size.x) * 0.5f + 6.0f, row.y};
        OverlayButtonLook look;
        if (OverlayButton(pointer_, row.id, position, size, row.enabled, look))
            clicked = row.id;
        DrawWhole(renderer, look.highlighted ? highlighted : normal,
            Point{position.x + look.offset.x, position.y + look.offset.y}, look.alpha, kWhite);
    }
    EndOverlayFrame(pointer_);
    return clicked;
}

} // namespace QOR
