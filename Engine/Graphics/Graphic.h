#pragma once

// The graphics module: the drawable parts an object owns in its four slots (animation lists,
// particle systems, labels, videos) and their factory, the particle pools every scriptable receives
// particles into, and what the graphics need of the objects around them: the owner (GraphicOwner)
// and the targets and shapes of emitters (ParticleLinks.h), which objects and scriptables
// implement, and GraphicsContext, the running game's resources and texts. Main thread only; a
// video's frames are decoded on the video manager's worker thread (Platform/Theora) and taken on
// the main thread.

#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Matrix3.h"
#include "Resources/DrawingModifications.h"
#include "Resources/ResourceLoadRequestType.h"

#include <cstdint>
#include <memory>
#include <new>

namespace QOR {

class GraphicOwner;
class Serializer;
using Deserializer = Serializer;

// The four graphic slots of an object, by the kind each holds; All is the number of slots.
struct GraphicTypes {
    enum : int { AnimationList = 0, ParticlesList = 1, Label = 2, Video = 3, All = 4 };
};

// How an object is hit: not at all, by its shape, by the pixels of its graphics, or by either.
struct PickingType {
    enum : int { None = 0, Object = 1, Frames = 2, ObjectAndFrames = 3 };
};

// A drawable part of an object: its animations, particle emitters, label or video. An object owns
// up to four, one per slot, and updates, draws, hit-tests and loads them.
class Graphic {
public:
    // Bits of Update's result.
    enum UpdateResult : int {
        kChanged = 1, // the owner's saved state changed
        kEnded = 2,   // an animation or video reached its end
    };

    Graphic() = default;
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    // Graphics come from a pool of their own, so that the graphics of objects made one after another
    // lie side by side for the frame's loops, wherever earlier loads left the heap's free room. The
    // virtual destructor hands the delete the size of the kind being deleted. A kind aligned wider
    // than the heap's default takes the heap's aligned forms.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    static void* operator new(size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
    static void operator delete(void* block, size_t size, std::align_val_t alignment)
    {
        ::operator delete(block, size, alignment);
    }

    // --- virtual operations, in slot order -----------------------------------------------------
    virtual int Update(GraphicOwner& owner, double timeStep) = 0;
    // Draws under the current transform.
    virtual void Draw(const DrawingModifications& mods, float alpha, const Color& color, int blendMode) = 0;
    virtual void LoadGraphics(ResourceLoadRequestType) {}
    virtual void UnloadGraphics() {}
    virtual bool IsLoaded() { return true; }
    // An estimate of the bytes still to load.
    virtual uint32_t BytesToLoad() { return 0; }
    // Whether `point` (design units) hits the graphic drawn under `transform`.
    virtual bool HitTest(const Matrix3& transform, const DrawingModifications& mods, Point point);
    // Whether HitTest can ever answer true; the same for the graphic's whole life. False only for
    // kinds that keep the HitTest above, which hits nothing: a pick need not ask them.
    virtual bool CanBeHit() const { return true; }
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // The saved type name, which the factory takes back.
    virtual const char* GetTypeName() const = 0;
    virtual ~Graphic();
    // The saved fields: here "Picking"; each kind appends its own.
    virtual void Save(Serializer& out) const;
    virtual void Load(Deserializer& in);
    // For a sequence waiting for the end of an animation: whether the current animation has ended
    // in its last update, or there is none. Only the animation list has animations.
    virtual bool IsCurrentAnimationOver() const { return true; }

    // A new graphic of a saved type name: "AnimationList", "ParticleSystem", "Label" or "Video";
    // null for any other name (the reader reports it), and for a kind whose class this build
    // lacks. The kinds are listed in GraphicFactory.cpp.
    static std::unique_ptr<Graphic> Create(const char* typeName);

    // A process-wide count, raised whenever the elements that other objects point at (animations,
    // particle types) may have moved or gone: a graphic that holds such elements was made,
    // destroyed or read again. Element pointers cached under another count are looked up again,
    // so none is followed into a graphic that has changed.
    static uint32_t ElementGeneration();

    // A whole number from a saved text, kept inside int whatever the text says.
    static int ParseSavedInt(const char* text);

    // The forms the tagged-text writer and reader call.
    void Serialize(Serializer& out) const { Save(out); }
    void Deserialize(Deserializer& in) { Load(in); }

    // How the owner is picked through this graphic; a PickingType.
    int Picking = PickingType::Frames;

    // Whether this is an AnimationList, a kind every frame of most objects updates and draws: the
    // owner then calls it directly rather than through the virtual operations.
    bool IsAnimationList() const { return animationList_; }

protected:
    struct AnimationListKind {};
    explicit Graphic(AnimationListKind) : animationList_(true) {}
    // Kinds that hold elements call this whenever those elements may have moved or gone.
    static void ElementsChanged();

private:
    const bool animationList_ = false;
};

} // namespace QOR
