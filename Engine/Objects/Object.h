#pragma once

// The objects module: scriptables, the things scenes hold (Object), scenes, sequences, events and
// their handlers, hit shapes, the registry of paths and the global events, with each class's saved
// record and the reading and writing of scene files. It implements the interfaces the graphics, the
// effects and the foundation's values declare, and reaches the running game through GameHost, which
// the Game implements. Main thread only; scripts run from inside many of its operations and may
// destroy objects there.

#include "Effects/Effect.h"
#include "Foundation/Math/Geometry.h"
#include "Foundation/Math/Polygon.h"
#include "Graphics/Graphic.h"
#include "Graphics/GraphicOwner.h"
#include "Graphics/ParticleLinks.h"
#include "Objects/Scriptable.h"
#include "Objects/Sequence.h"
#include "Resources/DrawingModifications.h"
#include "Resources/Transformation.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

struct lua_State;

namespace QOR {

class Animation;
class AnimationList;
class Label;
class Scene;
class TranslationTable;

// Bits of an object's pause mask: each freezes one part of its per-frame work (the part then runs
// with a time step of 0). PauseFreeze skips everything but the queued events and "Update".
struct ObjectPause {
    enum : int {
        PauseNone = 0,
        PauseUpdate = 1,
        PauseGraphics = 2,
        PauseParticles = 4,
        PauseEffects = 8,
        PauseTimers = 16,
        PauseSequences = 32,
        PauseFade = 64,
        PauseFreeze = 128,
        PauseAll = 255,
    };
};

// When an object's graphics are loaded: with its scene, only when asked, or while it is shown.
struct ObjectLoadingBehavior {
    enum : int { Automatic = 0, Manual = 1, WhenShown = 2 };
};

// The hit shape's kind; the rectangle is (0,0) to the size, the ellipse inscribed in it.
struct ObjectShape {
    enum : int { Rectangle = 0, Ellipse = 1, Polygon = 2 };
};

// Bits of docking to the edges of the visible screen.
struct ObjectDocking {
    enum : int { None = 0, Top = 1, Bottom = 2, Left = 4, Right = 8, Horizontal = 12, Vertical = 3 };
};

// A thing in a scene: a picture, a text, a button, an item, a link, a window onto another scene.
// Its scene owns it; it owns its graphics, effects, sequences and hit shape.
//
// Scripts run from inside several of its operations (Update, Draw, Activate, Deactivate, question
// events) and may destroy the object there; those operations notice (WeakRef) and return at once
// without touching it again. Callers that go on after one of them do the same.
//
// Starts on a cache line, so that the fields every frame reads (kept together below) span as few
// lines as their size allows.
class alignas(64) Object final : public Scriptable, public EffectOwner, public GraphicOwner, public ParticleShape {
public:
    static constexpr uint32_t kTypeCode = MakeTypeCode("OBJE");
    static constexpr int kGraphicSlotCount = GraphicTypes::All;

    Object();
    ~Object() override;
    uint32_t GetTypeableType() const override { return kTypeCode; }
    // Objects come from a pool of their own, so that a scene's objects, made one after another, lie
    // side by side at a regular stride for the frame's loops over them. Aligned forms only: the
    // class is aligned wider than the heap's default.
    static void* operator new(size_t size, std::align_val_t alignment);
    static void operator delete(void* block, size_t size, std::align_val_t alignment);
    // Building into memory the caller holds stays possible (a class's own new hides the global one).
    static void* operator new(size_t, void* where) noexcept { return where; }

    // --- per frame (Object.cpp) --------------------------------------------------------------------
    // Timers, effects, the current sequence, graphics, particles, fade and docking, each with the
    // step or 0 under its pause bit, then the queued events and "Update".
    void Update(double timeStep) override;
    // The update of a scene's objects in their order, each as Update does it: the usual quiet
    // object's without a call. False when the scene was destroyed on the way (scripts run in
    // the objects' updates), which then reads nothing more.
    static bool UpdateEach(const std::vector<std::unique_ptr<Object>>& objects, double timeStep,
        const WeakRef<Scene>& scene);
    // The saved record (ObjectRecord.cpp): "<object name=...>", the Scriptable fields, then the
    // object's. Reading resets the fields to SetDefaults first; indices read are checked.
    void Serialize(Serializer& out) override;
    void Deserialize(Deserializer& in) override;
    void SetDefaults();
    // Draws under the current transform with the opacity handed down by the scene.
    void Draw(float alpha);
    // The draw of a scene's objects in their order, each as Draw does it (the usual quiet object's
    // without a call), with the scene's clip switched on before an object that the scene clips and
    // off before one it does not, while the scene clips to its size (`clipOn`: whether it is on
    // now). False when the scene was destroyed on the way (scripts run in the objects' draws).
    static bool DrawEach(const std::vector<std::unique_ptr<Object>>& objects, float alpha, Scene& scene,
        const WeakRef<Scene>& self, bool useClip, bool& clipOn);
    void DrawObjectImmediate(float alpha) { Draw(alpha); }

    // --- activation, visibility, lock (ObjectShowing.cpp) -------------------------------------------
    void Activate();
    void Deactivate();
    bool IsActivated() const { return activated_; }
    void SetShown(bool shown);
    // Activated objects fade out and in instead of vanishing; others change at once.
    void Show();
    void Hide();
    // False while a fade-out will hide the object.
    bool GetShown() const { return hideAfterFade_ ? false : shown_; }
    // The field itself: true until a fade-out has ended.
    bool IsShownNow() const { return shown_; }
    void SetLocked(bool locked);
    bool IsLocked() const { return locked_; }
    // Shown, not fading out, and so is its parent object (and that one's parent, and so on).
    bool IsPickable() const;

    // --- paths (ObjectHierarchy.cpp) -------------------------------------------------------------------
    // Its scene's path followed by its name; without a scene, the path the registry knows it by,
    // else the name alone.
    std::string GetPath() const override;
    // The object of that name in the same scene.
    Object* GetSibling(const char* name) const;
    // "/..." from the Game, "../..." from the own scene; anything else warns and gives null.
    Object* GetObject(const char* path) const;
    // The objects of the same scene whose parent object this is, in scene order.
    std::vector<Object*> GetChildObjects() const;

    Scene* GetParentScene() const { return parentScene_; }
    // Set by the scene that takes the object; the scene owns it.
    void SetParentScene(Scene* scene) { parentScene_ = scene; }

    // --- transformation and size (ObjectAccessors.cpp, ObjectHierarchy.cpp) -----------------------
    const Transformation& GetTransformation() const { return transformation_; }
    // For effects and records that write several parts at once; does not mark dirty.
    Transformation& MutableTransformation()
    {
        ForgetPick();
        return transformation_;
    }
    Point GetPosition() const { return transformation_.Translation; }
    void SetPosition(Point position);
    void MovePosition(float dx, float dy);
    // Own translation plus the parent object's translation (its rotation and scale are ignored).
    Point GetAbsolutePosition() const;
    void SetAbsolutePosition(float x, float y);
    float GetRotation() const { return transformation_.Rotation; }
    void SetRotation(float radians);
    Point GetScale() const { return transformation_.Scale; }
    void SetScale(Point scale);
    Point GetPivot() const { return transformation_.Pivot; }
    void SetPivot(Point pivot);
    Point GetSize() const { return size_; }
    void SetSize(Point size);
    Rect GetBoundsInLocal() const { return {0.0f, 0.0f, size_.x, size_.y}; }

    // --- drawing group (ObjectAccessors.cpp) -------------------------------------------------------
    const DrawingModifications& GetDrawingModifications() const { return drawingModifications_; }
    DrawingModifications& MutableDrawingModifications()
    {
        ForgetPick();
        return drawingModifications_;
    }
    Point GetUVOffset() const { return drawingModifications_.UVOffset; }
    void SetUVOffset(Point offset);
    Rect GetClipBounds() const { return drawingModifications_.ClipBounds; }
    void SetClipBounds(const Rect& bounds);
    bool GetClip() const { return drawingModifications_.Clip; }
    void SetClip(bool clip);

    // --- plain fields (ObjectAccessors.cpp) --------------------------------------------------------
    int GetPickingType() const { return pickingType_; }
    void SetPickingType(int type);
    Symbol GetCursor() const { return cursor_; }
    void SetCursor(Symbol cursor);
    float GetAlpha() const { return alpha_; }
    void SetAlpha(float alpha);
    Symbol GetGroupName() const { return groupName_; }
    void SetGroupName(Symbol name);
    int GetPause() const { return pause_; }
    void SetPause(int pause);
    bool IsFocusable() const { return focusable_; }
    void SetFocusable(bool focusable);
    bool HasKeyboardFocus() const { return hasKeyboardFocus_; }
    // Set by the Game's keyboard focus, which marks nothing dirty.
    void SetHasKeyboardFocus(bool focus) { hasKeyboardFocus_ = focus; }
    Point GetLocalMousePos() const { return localMousePos_; }
    // Kept by a scene's pick that tested the object from its pick table, and by no one else: the
    // scene knows what its walk kept.
    void KeepLocalMousePos(Point local) { localMousePos_ = local; }
    // Any other write, which the scene's next pick then keeps over again.
    void SetLocalMousePos(Point local);
    int GetShapeType() const { return shapeType_; }
    void SetShapeType(int type);
    const Polygon& GetShape() const { return shape_; }
    // The polygon of the hit shape; triangles that name points it lacks are dropped (with a
    // warning), and the total area is summed again.
    void SetShape(Polygon shape);
    int GetDocking() const { return docking_; }
    void SetDocking(int docking);
    int GetBlendingMode() const { return blendingMode_; }
    void SetBlendingMode(int mode);
    Color GetBlendingColor() const { return blendingColor_; }
    void SetBlendingColor(const Color& color);
    bool GetTransformParticles() const { return transformParticles_; }
    void SetTransformParticles(bool value);
    bool GetNoSceneClip() const { return noSceneClip_; }
    void SetNoSceneClip(bool value);
    int GetObjectLoading() const { return objectLoading_; }
    void SetObjectLoading(int behavior);
    bool IsNonHintable() const { return nonHintable_; }
    void SetNonHintable(bool value);
    bool IsHintTarget() const { return hintTarget_; }
    void SetHintTarget(bool value);
    int GetLastHintNumber() const { return lastHintNumber_; }
    void SetLastHintNumber(int number) { lastHintNumber_ = number; }
    int GetLastGlintNumber() const { return lastGlintNumber_; }
    void SetLastGlintNumber(int number) { lastGlintNumber_ = number; }
    // Asks for the memory of what the hint search reads of each object of every location (handlers
    // and serial, type, flags, parent) ahead of reading it: four lines spread over a large object.
    void PrefetchHintFields() const
    {
        __builtin_prefetch(static_cast<const Scriptable*>(this));
        __builtin_prefetch(GetTypeAddress());
        __builtin_prefetch(&nonHintable_);
        __builtin_prefetch(&parentObject_);
    }
    bool IsCachedLoaded() const { return cachedLoaded_; }
    Point GetCachedGlobalTranslation() const { return cachedGlobalTranslation_; }

    // --- fade (ObjectShowing.cpp) ------------------------------------------------------------------
    float GetFadeSpeed() const { return fadeSpeed_; }
    void SetFadeSpeed(float speed);
    float GetFadeAlpha() const { return fadeAlpha_; }
    float GetDestFade() const { return destFade_; }
    bool IsFading() const { return fading_; }
    bool IsHidingAfterFade() const { return hideAfterFade_; }
    // Alpha, times the fade's opacity while a fade runs.
    float GetTotalAlpha() const;

    // --- shapes and hit testing (ObjectShape.cpp) ---------------------------------------------------
    // Whether the point (x, y) in design units hits the object drawn under `parent` (its scene's
    // matrix), by the picking type: the hit shape, the graphics' own tests, or either. With
    // `storeLocal` the point in the object's local units is kept (GetLocalMousePos).
    bool IsInside(const Matrix3& parent, bool storeLocal, float x, float y)
    {
        // Most pickable objects are unclipped rectangles that did not move since the last pick:
        // their test is done here, without a call, exactly as the full test would do it.
        if (pickingType_ == PickingType::Object && shapeType_ == ObjectShape::Rectangle &&
            !drawingModifications_.Clip && PickCacheHolds(parentObject_.Get(), parent)) {
            const Point local = placement_.inverse.TransformPoint({x, y});
            if (storeLocal)
                localMousePos_ = local;
            return local.x >= 0.0f && local.x < size_.x && local.y >= 0.0f && local.y < size_.y;
        }
        return IsInsideAfresh(parent, storeLocal, x, y);
    }
    // Asks the processor to start reading what a pick of the object reads first, so that a pass
    // over many objects waits for memory once rather than once per object. Reads nothing itself.
    void PrefetchPickFields() const
    {
        const char* first = reinterpret_cast<const char*>(&shown_);
        const char* last = reinterpret_cast<const char*>(&placement_.inverse + 1);
        for (const char* line = first; line < last; line += 64)
            __builtin_prefetch(line);
    }
    // Whether IsInside under `scene` is the quick test of an unclipped rectangle (shown, not fading,
    // picked by its rectangle, or by its rectangle and graphics none of which can be hit, without
    // parent object or window), made from the inverse it keeps, which is given; false for every
    // other object. Everything the answer depends on announces its changes to the scene
    // (Scene::ForgetPickEntry).
    bool KeepPickRectangle(const Matrix3& scene, Matrix3& inverse);
    // Whether IsInside under `scene` is false wherever the point is, after keeping the local point
    // from the inverse it keeps, which is given: shown, not fading, picked by its graphics alone and
    // none of them can be hit, without parent object or window. Announced as KeepPickRectangle.
    bool KeepPickMiss(const Matrix3& scene, Matrix3& inverse);
    // Where the scene's pick table holds the object; set by the scene when it makes the entry.
    void SetPickSlot(uint32_t slot)
    {
        pickSlot_ = slot;
        pickListed_ = true;
    }
    // The local point's test against the hit shape alone, clip bounds included.
    bool ShapeContains(Point local) const;
    // Rectangle: width x height; ellipse: width x height x pi / 4; polygon: its triangles' area.
    double GetShapeArea() const;
    // A uniform point of the hit shape, in local units; (0, 0) for an unknown shape.
    Point GetRandomPointInside() const;
    // The polygon's points. A point of another shape kind, or past the count, warns and gives (0, 0).
    int GetPolygonPointCount() const;
    Point GetPolygonPoint(uint32_t index) const;
    // The first polygon edge that the segment from p2 to p1 meets (local units); nothing when
    // none does or the shape is not a polygon (that warns).
    std::optional<Point> TracePolygon(Point p1, Point p2) const;

    // --- windowed scene and parent object (ObjectHierarchy.cpp) ------------------------------------
    // A scene drawn and picked inside the object's rectangle. Null while none is set or once it has
    // been destroyed.
    Scene* GetWindowedScene() const;
    // Whether a windowed scene was set at all, living or not: no lookup, for the hot paths that
    // then call GetWindowedScene only when it may answer something.
    bool HasWindowedSceneSet() const { return windowedScene_.IsSet(); }
    // A scene that holds the object itself, directly or further up, would draw itself without end:
    // it is refused with a warning. Returns whether the scene was set.
    bool SetWindowedScene(Scene* scene);
    // The object whose transformation, visibility and alpha this one follows (one level only).
    Object* GetParentObject() const { return parentObject_.Get(); }
    // This object, or one whose parent chain leads back to it, is refused with a warning.
    bool SetParentObject(Object* parent);

    // --- graphic slots (ObjectGraphics.cpp) ----------------------------------------------------------
    // Slots 0 to 3 (GraphicTypes); any other index gives null.
    Graphic* GetGraphic(int slot) const;
    // Takes the graphic into the slot (the old one is deleted); an index outside 0 to 3 is refused
    // with a warning and the graphic deleted. Does not mark dirty.
    bool SetGraphic(int slot, std::unique_ptr<Graphic> graphic);
    // Position i of the drawing order draws slot GetGraphicSlotMap()[i].
    const std::array<int, kGraphicSlotCount>& GetGraphicSlotMap() const { return graphicSlotMap_; }
    // Draws `slot` at drawing position `position`; either outside 0 to 3 is refused with a warning.
    bool SetGraphicSlotPosition(int position, int slot);

    // --- animations (the AnimationList slot) (ObjectAnimations.cpp) -------------------------------
    // Each finds its part and changes it, marking the object dirty; without the slot each does
    // nothing and answers the neutral value. An animation name the list lacks warns "No animation
    // called `%s` in this object" (HasAnimation, IsAnimationLoaded, LoadAnimation and UnloadAnimation
    // stay silent); a frame number outside the animation's frames warns and changes nothing.
    AnimationList* GetAnimationList() const;
    bool HasAnimation(const char* name) const;
    int GetAnimationCount() const;
    void SetCurrentAnimation(const char* name);
    // The empty name when none is current.
    Symbol GetCurrentAnimationName() const;
    // The current animation from its first frame, unless it runs already.
    void StartAnimation();
    void StopAnimation();
    // The current animation from its first frame, even when it runs.
    void RestartAnimation();
    void SetAnimationSpeed(float framesPerSecond);
    void SetAnimationFrame(const char* name, int frame);
    // The frame shown (the progress's whole part); -1 without the slot or the animation.
    int GetAnimationFrame(const char* name) const;
    // -1 without the slot or the animation.
    int GetAnimationFramesCount(const char* name) const;
    // The frame's rectangle in the owner's units: its translation, and that plus its size.
    Rect GetFrameBounds(const char* name, int frame) const;
    void SetFramePosition(const char* name, int frame, float x, float y);
    void SetFrameScale(const char* name, int frame, float sx, float sy);
    // Every frame picture of the animation ready; false for a name the list lacks.
    bool IsAnimationLoaded(const char* name) const;
    // The frame pictures of the named animation, or of every animation for a null or empty name.
    void LoadAnimation(const char* name, ResourceLoadRequestType type);
    void UnloadAnimation(const char* name);
    // The animation plays the frames of `otherName` of `object` (looked up when first used).
    void SetExternalFrames(const char* name, Scriptable* object, const char* otherName);
    void SetInternalFrames(const char* name);
    // Draws one frame's picture now at (x, y) of the current transform, without the frame's own
    // placement, with the object's drawing group and alpha times `alpha`: white, or tinted.
    void DrawFrame(const char* name, int frame, float x, float y, float alpha, int blendMode);
    void DrawFrameTinted(const char* name, int frame, float x, float y, float alpha, int blendMode, const Color& tint);

    // --- label (the Label slot) (ObjectGraphics.cpp) -------------------------------------------------
    Label* GetLabel() const;
    // The label's text, laid out again.
    void SetLabelText(std::u16string text);
    // UTF-16 units; not dirty.
    int GetLabelTextLength() const;
    float GetLabelTextWidth() const;
    float GetLabelFontHeight() const;
    std::string GetLabelUTF8Text() const;
    void SetLabelColor(const Color& color);
    void SetLabelShown(bool shown);
    void SetLabelScale(float scale);
    // Align values: Left 0, Center 1, Right 2 (Top, Center, Bottom down).
    void SetLabelAlign(int horizontal, int vertical);
    // A script's SetLabel (object, key, arguments...): FormatLabelText becomes the label's text.
    void SetLabel(lua_State* state, const TranslationTable* table);

    // --- label text (ObjectGraphics.cpp) --------------------------------------------------------------
    // The text a script's SetLabel (object, key, arguments...) gives the label: the key's translation
    // in `table` with its format items filled from the arguments after the key; "p" items read this
    // object's properties. An empty key gives the empty text, a key without a translation
    // "#NOTEXT#", and a call the formatting refuses as fatal (no key, a bad item) "#ERROR#".
    std::u16string FormatLabelText(lua_State* state, const TranslationTable* table) const;

    // --- loading the graphics (ObjectGraphics.cpp) ---------------------------------------------------
    // Asks every present graphic to load with that urgency; marks nothing dirty.
    void LoadGraphics(ResourceLoadRequestType type);
    void UnloadGraphics();
    // True once every present graphic was found loaded (remembered), and at once for objects whose
    // graphics load only when asked (Manual) or while shown (WhenShown).
    bool AreGraphicsLoaded();
    bool IsLoaded() { return AreGraphicsLoaded(); }
    // An estimate of the bytes the graphics still have to load.
    uint32_t BytesToLoad() const;
    // The particle system's slot alone.
    void LoadParticleSystem(ResourceLoadRequestType type);
    void UnloadParticleSystem();

    // --- particles (the ParticlesList slot) (ObjectMedia.cpp) ----------------------------------------
    // Emitters and types are found by name (the same symbol or the same text). Without a particle
    // system these do nothing; with one, a missing emitter is fatal ("Emitter `%s` not present in
    // [%s]") and so is a missing type ("Type `%s` not present in [%s]").
    bool HasParticleType(const char* type);
    // The pool that receives the emitter's particles, and the object whose hit shape they are born in.
    void SetEmitterTarget(const char* emitter, Scriptable* target, Object* shapeSource);
    // The emitter uses the particle type of that name of another object (looked up when first used).
    void SetEmitterParticleType(const char* emitter, Scriptable* object, const char* type);
    void SetEmitterRunning(const char* emitter, bool running);
    // A rate that is not above 0 and finite emits nothing, with a warning.
    void SetEmitterPPS(const char* emitter, double particlesPerSecond);
    // Bursts; neither marks the object dirty.
    void EmitParticles(const char* emitter, int count);
    void EmitParticlesTo(const char* emitter, Scriptable* target, Point point, int count);
    void SetParticleTypeParamNumber(const char* type, const char* parameter, float value);
    void SetParticleTypeParamPoint(const char* type, const char* parameter, float x, float y);
    void SetParticleTypeParamColor(const char* type, const char* parameter, const Color& value);

    // --- video (the Video slot) (ObjectMedia.cpp) ------------------------------------------------------
    // Makes the video graphic when the slot is empty, then gives it the file (a name under the data
    // root), the preload flag and this object as owner. None of these marks the object dirty, and
    // without a video graphic the others do nothing.
    void SetVideoParams(const char* name, bool preload);
    void PlayVideo();
    void StopVideo();
    void SetVideoLooped(bool looped);

    // --- effects and sequences (ObjectEffects.cpp, ObjectSequences.cpp) ------------------------------
    // The operations scripts reach by an effect's name. A missing effect is silent: starting,
    // stopping or pausing it does nothing, its flags read false and its parameters null.
    void StartEffect(const char* name);
    void StopEffect(const char* name);
    void PauseEffect(const char* name);
    void UnpauseEffect(const char* name);
    bool IsEffectStarted(const char* name) const;
    bool IsEffectPaused(const char* name) const;
    Property GetEffectParam(const char* name, const char* parameter) const;
    void SetEffectParam(const char* name, const char* parameter, const Property& value);
    // An effect of that name exists afterwards when it can: an existing one is left as it is and
    // the answer is whether its type differs from `type`; otherwise a new one of that type is made
    // and the answer is whether the factory knew the type. Marks nothing dirty.
    bool EnsureEffect(const char* type, const char* name);
    const std::vector<std::unique_ptr<Effect>>& GetEffects() const { return effects_; }
    // Takes an effect into the list with this object as owner. Does not mark dirty.
    Effect* AddEffect(std::unique_ptr<Effect> effect);
    // The first effect of that name (same symbol or same text); null when none.
    Effect* FindEffect(const char* name) const;
    std::vector<Sequence>& MutableSequences() { return sequences_; }
    const std::vector<Sequence>& GetSequences() const { return sequences_; }
    int GetCurrentSequence() const { return currentSequence_; }
    void SetCurrentSequence(int index)
    {
        currentSequence_ = index;
        ForgetQuietness();
    }
    // The operations scripts reach sequences by; each marks the object dirty (AdvanceSequence only
    // when it advances). Scripts run inside Start, Restart and Advance and may destroy the object.
    // StartSequence makes the first sequence of that name current (the one running is dropped,
    // without "SequenceEnd") and starts it; the name of the running current sequence, or a name
    // none has, does nothing.
    void StartSequence(const char* name);
    void StopSequence();
    void RestartSequence();
    void AdvanceSequence();
    bool IsSequenceStarted() const { return currentSequence_ != -1; }
    // The current sequence's name; "" when none.
    const char* GetCurrentSequenceName() const;
    // The TimeEvents kind of the awaited point; -1 without a running current sequence.
    int GetCurrentSequencePointType() const;

    // --- as its effects, graphics and particle systems see it (ObjectHierarchy.cpp, ObjectShape.cpp) ---
    void OwnerPartsWillChange() override { ForgetPickNow(); }
    Point OwnerSize() const override { return size_; }
    void SetOwnerSize(Point size) override { SetSize(size); }
    void SetOwnerAlpha(float alpha) override { SetAlpha(alpha); }
    void SetOwnerPosition(Point position) override { SetPosition(position); }
    bool GetOwnerSceneSize(Point& size) const override;
    void MarkOwnerChanged() override { SetDirty(); }
    void QueueOwnerEvent(const char* name, const Property& argument) override { CallEvent(name, argument); }
    std::string OwnerPath() const override { return GetPath(); }
    Graphic* GraphicInSlot(int slot) const override { return GetGraphic(slot); }
    void RunOwnerEvent(const char* name) override { ExecuteEvent(name, Property()); }
    Typeable& Lifetime() override { return *this; }
    bool TargetPlacesParticles() const override { return transformParticles_; }
    Point RandomPointInShape() const override { return GetRandomPointInside(); }
    double ShapeAreaForRate() const override { return GetShapeArea(); }
    Point PlaceOnScene(Point local) const override;

private:
    // The current sequence's record; null when the index names none.
    Sequence* CurrentSequenceRecord();
    // A current sequence that has stopped (or an index that names none) is current no more.
    void ForgetStoppedSequence();
    // The parts of the per-frame update before the queued events, in their order, each with the step
    // `stepFor` gives for its pause bit; false when the object was destroyed on the way.
    template <class StepFor> bool UpdateParts(const StepFor& stepFor);
    void UpdateEffects(double step);
    // Update, with the quiet object's own there and every other kind's in UpdateBusy.
    void UpdateHere(double timeStep);
    void UpdateBusy(double timeStep);
    void UpdateGraphics(double step);
    // Queues "AnimationEnd" with the name of the list's current animation.
    void QueueAnimationEnd(Graphic& list);
    void UpdateFade(double step);
    void UpdateDocking();
    void DrawWindowedScene(float alpha);
    // Draw, with the quiet object's own there and every other kind's in DrawBusy.
    void DrawHere(float alpha);
    void DrawBusy(float alpha);
    // The draw of an object that the short way does not serve: its slots in order under its
    // matrix `drawn` pushed, its window, handlers and particles.
    void DrawThroughSlots(const Matrix3& drawn, float alpha);
    // The same for a quiet object, which lacks the window and the handlers.
    void DrawQuietSlots(const Matrix3& drawn, float alpha);
    // A quiet object's particles after its graphics: under `drawn` when they follow the object.
    void DrawQuietParticles(const Matrix3& drawn, float alpha);
    // The particles, if it shows any, then the pop of the object's matrix.
    void DrawParticlesAndPop(float alpha);
    bool ShowsParticles() const;
    // Whether the object has nothing to do each frame but its graphics, particles, timers and queued
    // events: no pause, effect, current sequence, fade, docking, handler or class; shown, without
    // parent object or window, its slots in the usual order. What Quietness::Quiet promises.
    bool QuietNow() const;
    // Whether an animation list is the object's only graphic, as in most objects, whose update and
    // draw then call it directly; `list` is then the list and `current` its current animation (null
    // for none). The current animation is kept from one call to the next, so that the usual call
    // reads neither the list nor its vector before the animation.
    bool LoneAnimation(AnimationList*& list, Animation*& current);
    // The first slot's graphic when no other slot holds one; null otherwise. Its update and draw
    // then need no walk over the empty slots.
    Graphic* LoneGraphic() const;
    // The list's current animation, kept for LoneAnimation.
    Animation* KeepCurrentAnimation(AnimationList& list);
    void ForgetKeptAnimation() { keptGeneration_ = 0; }
    // For a prefetch: the kept animation, which the usual update and draw read first without the
    // list, or else the first slot's graphic. A prefetch never faults: an animation kept before a
    // change, which LoneAnimation will refuse, costs one wasted read.
    const void* FirstGraphicRead() const
    {
        return keptAnimation_ != nullptr ? static_cast<const void*>(keptAnimation_) : graphicSlot_[0].get();
    }
    // After a change of Shown or Locked: when every member of the group agrees, the group event
    // goes to each member and to the scene.
    void CheckGroup(bool locks);
    // Whether the scene is the parent scene or one of its ancestors.
    bool IsOwnSceneOrAncestor(const Scene* scene) const;
    // The parent object's transformation matrix followed by the own (the own alone without a parent
    // object), composed again only when one of the two transformations has changed.
    const Matrix3& LocalMatrix(const Object* parent);
    // Whether the kept hit-test matrices were made from the object's (and the parent object's)
    // present transformation and from `scene`, all compared bit for bit. A valid pick cache
    // implies a valid local matrix made from these same transformations.
    bool PickCacheHolds(const Object* parentObject, const Matrix3& scene) const
    {
        const PlacementCache& cache = placement_;
        return cache.pickValid && cache.hasParent == (parentObject != nullptr) &&
               std::memcmp(&cache.own, &transformation_, sizeof(Transformation)) == 0 &&
               (!parentObject ||
                   std::memcmp(&cache.parent, &parentObject->transformation_, sizeof(Transformation)) == 0) &&
               std::memcmp(&cache.scene, &scene, sizeof(Matrix3)) == 0;
    }
    // Tells the scene that its pick table may hold an outdated entry for the object. Called by every
    // change of what a pick reads: placement, size, shown, fade, picking type, shape, clip, parent
    // object, window, a record read, and before a transformation or drawing group is handed out to
    // be written in place.
    // Only the first change after the entry was made tells the scene: effects hand out the
    // transformation many times a frame.
    void ForgetPick()
    {
        if (pickListed_)
            ForgetPickNow();
    }
    void ForgetPickNow();
    // Makes the kept pick matrices those of the present placement under `scene`.
    void KeepPickMatrices(const Object* parentObject, const Matrix3& scene);
    // IsInside for every case, composing what the cache does not hold.
    bool IsInsideAfresh(const Matrix3& parent, bool storeLocal, float x, float y);
    // Whether any graphic in a slot can be hit (Graphic::CanBeHit).
    bool GraphicsCanBeHit() const;
    // LocalMatrix(parent) x outer, the matrix the object draws under, composed again only when
    // the placement or `outer` has changed.
    const Matrix3& DrawMatrix(const Object* parent, const Matrix3& outer);

    // The matrices of the last draw and hit test, kept with the exact values they were made from.
    // Drawing and picking compare those values (bit for bit) before reusing them, so whatever
    // moved the object (a setter, an effect writing the transformation, docking, a record read, a
    // new or moved parent object, another scene matrix) is seen without being announced, and a
    // reused matrix is the very one the same values would compose. Not saved. What every draw
    // reads comes first, then what a pick adds, then what only a change of placement or a parent
    // object reads.
    struct PlacementCache {
        bool hasParent = false;
        bool localValid = false;
        bool pickValid = false; // `composed` and `inverse` belong to `local` and `scene`
        bool drawValid = false; // `drawn` belongs to `local` and `outer`
        Transformation own;
        Matrix3 outer; // the current transform of the last draw
        Matrix3 drawn; // local x outer
        // Names `drawn` among all the matrices objects ever composed: a new number with each
        // composition, so that a graphic that kept what it made under one number need not compare
        // the matrix again.
        uint64_t drawnSerial = 0;
        Matrix3 scene; // the scene matrix of the last hit test
        Matrix3 inverse; // of composed, as Matrix3::Inverse gives it
        Matrix3 local; // parent x own, as LocalMatrix gives it
        Transformation parent;
        Matrix3 composed; // local x scene
    };

    // Every update and draw of an ordinary object reads the fields from here to `placement_`'s
    // draw matrices, and a pick those from `shown_` to its inverse: they come first and together,
    // so that a pass over a scene's many objects touches few cache lines of each. Fields read only
    // by scripts, records and rarer paths follow. No initialiser reads another member: the order
    // is free (EffectOwner keeps addresses only).
    std::array<std::unique_ptr<Graphic>, kGraphicSlotCount> graphicSlot_; // each write forgets the kept animation
    // LoneAnimation's current animation of the list in the first slot, and
    // AnimationList::SelectionGeneration when it was kept (0 for none). Not saved.
    Animation* keptAnimation_ = nullptr;
    uint64_t keptGeneration_ = 0;
    static constexpr std::array<int, kGraphicSlotCount> kUsualSlotOrder{0, 1, 2, 3};
    std::array<int, kGraphicSlotCount> graphicSlotMap_ = kUsualSlotOrder;
    std::vector<std::unique_ptr<Effect>> effects_;
    int currentSequence_ = -1;
    int pause_ = ObjectPause::PauseNone;
    int docking_ = ObjectDocking::None;
    int blendingMode_ = 1; // BlendMode Alpha
    Color blendingColor_ = Color::White();
    bool shown_ = true;
    bool locked_ = false;
    bool fading_ = false;
    bool noSceneClip_ = false;
    bool transformParticles_ = true;
    bool hideAfterFade_ = false;
    bool activated_ = false;
    bool pickListed_ = false; // not saved: the scene's pick table entry was made since the last ForgetPick
    // Every hint search reads these beside the shown, locked and fading flags.
    bool nonHintable_ = false;
    bool hintTarget_ = false;
    float alpha_ = 1.0f;
    float fadeAlpha_ = 1.0f;
    Transformation transformation_;
    Point cachedGlobalTranslation_; // not saved
    int pickingType_ = PickingType::Frames;
    int shapeType_ = ObjectShape::Rectangle;
    Point size_;
    WeakRef<Object> parentObject_;      // not owned
    WeakRef<Scene> windowedScene_;      // not owned
    DrawingModifications drawingModifications_;
    PlacementCache placement_;

    // Read by the update only while a sequence is current.
    std::vector<Sequence> sequences_;
    // Cold: names, the hit polygon, hints, loading, the fade's target, the mouse.
    float destFade_ = 1.0f;
    Point localMousePos_; // not saved
    Symbol cursor_;
    Symbol groupName_;
    Polygon shape_;
    Scene* parentScene_ = nullptr;      // not owned: the scene owns this object
    uint32_t pickSlot_ = UINT32_MAX;    // not saved: the index of its scene's pick table entry
    int objectLoading_ = ObjectLoadingBehavior::Automatic;
    float fadeSpeed_ = 16.0f;
    int lastHintNumber_ = 0;  // not saved
    int lastGlintNumber_ = 0; // not saved
    bool focusable_ = false;
    bool hasKeyboardFocus_ = false;
    bool cachedLoaded_ = false; // not saved
};

} // namespace QOR
