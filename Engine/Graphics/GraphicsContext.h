#pragma once

namespace QOR {

class GameText;
class ResourceManager;

// What graphics need of the running game without knowing the Game: the resource manager that frame
// images and label fonts come from, and the text services that turn a label's translation key into
// its text. The Game sets both once it has made them and clears them before it destroys them; tests
// set their own. Either may be null: frames then acquire no image and label keys find no record.
// Main thread only.
struct GraphicsContext {
    ResourceManager* resources = nullptr;
    const GameText* text = nullptr;
};

void SetGraphicsContext(const GraphicsContext& context);
const GraphicsContext& CurrentGraphicsContext();

// Sets a context for its own lifetime and puts the previous one back when it goes.
class GraphicsContextScope {
public:
    explicit GraphicsContextScope(const GraphicsContext& context) : previous_(CurrentGraphicsContext())
    {
        SetGraphicsContext(context);
    }
    ~GraphicsContextScope() { SetGraphicsContext(previous_); }
    GraphicsContextScope(const GraphicsContextScope&) = delete;
    GraphicsContextScope& operator=(const GraphicsContextScope&) = delete;

private:
    GraphicsContext previous_;
};

} // namespace QOR
