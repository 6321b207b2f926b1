#include "Scripting/ObjectFunctions.h"

#include "Foundation/Math/Matrix3.h"
#include "GameText/GameText.h"
#include "Graphics/GraphicsContext.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Resources/ResourceLoadRequestType.h"
#include "Scripting/DataRootPath.h"
#include "Scripting/ScriptCall.h"

#include <optional>

namespace QOR::Scripting {

namespace Detail {

// A point that may be missing (a trace that met nothing): the point, or nil.
template <> struct Result<std::optional<Point>> {
    static void Push(lua_State* state, const std::optional<Point>& value)
    {
        if (value)
            Lua::PushPoint(state, *value);
        else
            lua_pushnil(state);
    }
};

} // namespace Detail

namespace {

// --- state, effects, input, shape -------------------------------------------------------------------

bool IsInside(Object& object, Point point)
{
    // A script asks about a point of its own, not the mouse: the stored mouse position stays.
    return object.IsInside(Matrix3::Identity(), false, point.x, point.y);
}

std::optional<Point> TracePolygon(Object& object, Point from, Point to)
{
    return object.TracePolygon(from, to);
}

// --- transformation and hierarchy -------------------------------------------------------------------

// The video is a content file: a name that leads out of the data folder ("..", a link) is refused.
void SetVideoParams(Object& object, const char* name, bool preload)
{
    if (name != nullptr && *name != '\0' && !ScriptMayReadContentFile("Temp_SetVideoParams", name))
        return;
    object.SetVideoParams(name, preload);
}

void SetAbsolutePosition(Object& object, Point position)
{
    object.SetAbsolutePosition(position.x, position.y);
}

void SetWindowedScene(Object& object, Scene* scene)
{
    // A scene that holds the object itself is refused with a warning inside.
    object.SetWindowedScene(scene);
}

void SetParentObject(Object& object, Object* parent)
{
    // A parent that would close a ring of parents is refused with a warning inside.
    object.SetParentObject(parent);
}

// --- animations and frames --------------------------------------------------------------------------

void SetExternalFrames(Object& object, const char* name, Object* source, const char* sourceAnimation)
{
    object.SetExternalFrames(name, source, sourceAnimation);
}

void SetFramePosition(Object& object, const char* name, int32_t frame, Point position)
{
    object.SetFramePosition(name, frame, position.x, position.y);
}

void SetFrameScale(Object& object, const char* name, int32_t frame, Point scale)
{
    object.SetFrameScale(name, frame, scale.x, scale.y);
}

void DrawFrame(Object& object, const char* name, int32_t frame, Point position, float alpha, int32_t blendMode)
{
    object.DrawFrame(name, frame, position.x, position.y, alpha, blendMode);
}

void DrawFrameTinted(Object& object, const char* name, int32_t frame, Point position, float alpha, int32_t blendMode,
    const Color& tint)
{
    object.DrawFrameTinted(name, frame, position.x, position.y, alpha, blendMode, tint);
}

// The load rows take the script's number as the nearest request type the loader knows.
void LoadAnimation(Object& object, const char* name, int32_t type)
{
    object.LoadAnimation(name, NearestRequestType(type));
}

void LoadParticleSystem(Object& object, int32_t type)
{
    object.LoadParticleSystem(NearestRequestType(type));
}

void LoadGraphics(Object& object, int32_t type)
{
    object.LoadGraphics(NearestRequestType(type));
}

// --- particles and video ----------------------------------------------------------------------------

void EmitParticlesTo(Object& object, const char* emitter, Scriptable* target, Point point, int32_t count)
{
    object.EmitParticlesTo(emitter, target, point, count);
}

void SetParticleTypeParamPoint(Object& object, const char* type, const char* parameter, Point value)
{
    object.SetParticleTypeParamPoint(type, parameter, value.x, value.y);
}

void SetGraphicSlotPosition(Object& object, int32_t position, int32_t slot)
{
    // Either number outside the four slots is refused with a warning inside.
    object.SetGraphicSlotPosition(position, slot);
}

// SetLabel(object, key, values...): the key's translation with its numbered items filled from the
// values. Written by hand: it takes any number of arguments, and gives no result.
int SetLabel(lua_State* state)
{
    LuaContextScope context(state);
    // The count is not checked; an empty stack still says that the object is missing.
    const int given = lua_gettop(state);
    Typeable* self = Lua::ReadSelf(state, given > 0 ? given : 1, ObjectLookupOf<Object>::kLookup);
    Object* object = self != nullptr ? Detail::AsClass<Object>(self) : nullptr;
    if (self != nullptr && object == nullptr)
        Lua::Detail::RefuseObject(state, 1);
    if (object == nullptr) {
        Detail::ReportFailedCall("SetLabel");
        return 0;
    }
    const GameText* texts = CurrentGraphicsContext().text;
    object->SetLabel(state, texts != nullptr ? texts->GetTable() : nullptr);
    return 0;
}

} // namespace

template <FunctionName Name, auto Operation> inline constexpr luaL_Reg ObjectRow = Row<Object, Name, Operation>;

const luaL_Reg kObjectFunctions[] = {
    // IsInside(object, point) -> boolean: whether the point hits the object by its picking type
    ObjectRow<"IsInside", &IsInside>,
    // Hide(object): fades out when active, else hides at once
    ObjectRow<"Hide", &Object::Hide>,
    // Show(object): fades in when active, else shows at once
    ObjectRow<"Show", &Object::Show>,
    // StartEffect(object, name)
    ObjectRow<"StartEffect", &Object::StartEffect>,
    // StopEffect(object, name)
    ObjectRow<"StopEffect", &Object::StopEffect>,
    // IsEffectStarted(object, name) -> boolean
    ObjectRow<"IsEffectStarted", &Object::IsEffectStarted>,
    // SetEffectParam(object, name, parameter, value): nothing without such an effect
    ObjectRow<"SetEffectParam", &Object::SetEffectParam>,
    // GetEffectParam(object, name, parameter) -> value, nil without such an effect
    ObjectRow<"GetEffectParam", &Object::GetEffectParam>,
    // PauseEffect(object, name)
    ObjectRow<"PauseEffect", &Object::PauseEffect>,
    // UnpauseEffect(object, name)
    ObjectRow<"UnpauseEffect", &Object::UnpauseEffect>,
    // IsEffectPaused(object, name) -> boolean
    ObjectRow<"IsEffectPaused", &Object::IsEffectPaused>,
    // EnsureEffect(object, type, name) -> boolean: an existing one's type differs, or a new one was made
    ObjectRow<"EnsureEffect", &Object::EnsureEffect>,
    // GetCurrentSequence(object) -> string: the current sequence's name, "" when none
    ObjectRow<"GetCurrentSequence", &Object::GetCurrentSequenceName>,
    // StartSequence(object, name)
    ObjectRow<"StartSequence", &Object::StartSequence>,
    // RestartSequence(object)
    ObjectRow<"RestartSequence", &Object::RestartSequence>,
    // StopSequence(object)
    ObjectRow<"StopSequence", &Object::StopSequence>,
    // IsSequenceStarted(object) -> boolean
    ObjectRow<"IsSequenceStarted", &Object::IsSequenceStarted>,
    // AdvanceSequence(object)
    ObjectRow<"AdvanceSequence", &Object::AdvanceSequence>,
    // GetCurrentSequencePointType(object) -> TimeEvents number, -1 when nothing is awaited
    ObjectRow<"GetCurrentSequencePointType", &Object::GetCurrentSequencePointType>,
    // SetPickingType(object, PickingType number)
    ObjectRow<"SetPickingType", &Object::SetPickingType>,
    // GetPickingType(object) -> PickingType number
    ObjectRow<"GetPickingType", &Object::GetPickingType>,
    // SetShown(object, boolean): at once, without a fade
    ObjectRow<"SetShown", &Object::SetShown>,
    // GetShown(object) -> boolean: false already while a fade-out will hide it
    ObjectRow<"GetShown", &Object::GetShown>,
    // GetLocked(object) -> boolean
    ObjectRow<"GetLocked", &Object::IsLocked>,
    // SetLocked(object, boolean)
    ObjectRow<"SetLocked", &Object::SetLocked>,
    // SetCursor(object, cursor name)
    ObjectRow<"SetCursor", &Object::SetCursor>,
    // GetCursor(object) -> cursor name
    ObjectRow<"GetCursor", &Object::GetCursor>,
    // SetAlpha(object, number)
    ObjectRow<"SetAlpha", &Object::SetAlpha>,
    // GetAlpha(object) -> number
    ObjectRow<"GetAlpha", &Object::GetAlpha>,
    // GetTotalAlpha(object) -> number: alpha times the fade's opacity while fading
    ObjectRow<"GetTotalAlpha", &Object::GetTotalAlpha>,
    // SetGroupName(object, name)
    ObjectRow<"SetGroupName", &Object::SetGroupName>,
    // GetGroupName(object) -> name, "" for none
    ObjectRow<"GetGroupName", &Object::GetGroupName>,
    // SetPause(object, ObjectPause bits)
    ObjectRow<"SetPause", &Object::SetPause>,
    // GetPause(object) -> ObjectPause bits
    ObjectRow<"GetPause", &Object::GetPause>,
    // GetLocalMousePos(object) -> point: the local point of the last hit test
    ObjectRow<"GetLocalMousePos", &Object::GetLocalMousePos>,
    // SetFocusable(object, boolean)
    ObjectRow<"SetFocusable", &Object::SetFocusable>,
    // GetFocusable(object) -> boolean
    ObjectRow<"GetFocusable", &Object::IsFocusable>,
    // GetHasKeyboardFocus(object) -> boolean
    ObjectRow<"GetHasKeyboardFocus", &Object::HasKeyboardFocus>,
    // GetShapeType(object) -> ObjectShape number
    ObjectRow<"GetShapeType", &Object::GetShapeType>,
    // SetShapeType(object, ObjectShape number): the stored polygon stays
    ObjectRow<"SetShapeType", &Object::SetShapeType>,
    // GetShapeArea(object) -> number
    ObjectRow<"GetShapeArea", &Object::GetShapeArea>,
    // GetRandomPointInside(object) -> local point of the hit shape
    ObjectRow<"GetRandomPointInside", &Object::GetRandomPointInside>,
    // TracePolygon(object, from, to) -> where the segment meets the polygon, or nil
    ObjectRow<"TracePolygon", &TracePolygon>,
    // GetPolygonPointCount(object) -> number
    ObjectRow<"GetPolygonPointCount", &Object::GetPolygonPointCount>,
    // GetPolygonPoint(object, index from 0) -> point
    ObjectRow<"GetPolygonPoint", &Object::GetPolygonPoint>,
    // GetDocking(object) -> ObjectDocking bits
    ObjectRow<"GetDocking", &Object::GetDocking>,
    // SetDocking(object, ObjectDocking bits): the scene looks at its docked children again
    ObjectRow<"SetDocking", &Object::SetDocking>,
    // SetSize(object, point)
    ObjectRow<"SetSize", &Object::SetSize>,
    // GetSize(object) -> point
    ObjectRow<"GetSize", &Object::GetSize>,
    // GetBoundsInLocal(object) -> {0, 0, width, height}
    ObjectRow<"GetBoundsInLocal", &Object::GetBoundsInLocal>,
    // GetPosition(object) -> point
    ObjectRow<"GetPosition", &Object::GetPosition>,
    // SetPosition(object, point)
    ObjectRow<"SetPosition", &Object::SetPosition>,
    // MovePosition(object, dx, dy)
    ObjectRow<"MovePosition", &Object::MovePosition>,
    // GetAbsolutePosition(object) -> point: plus the parent object's position
    ObjectRow<"GetAbsolutePosition", &Object::GetAbsolutePosition>,
    // SetAbsolutePosition(object, point): less the parent object's position
    ObjectRow<"SetAbsolutePosition", &SetAbsolutePosition>,
    // GetRotation(object) -> radians
    ObjectRow<"GetRotation", &Object::GetRotation>,
    // SetRotation(object, radians)
    ObjectRow<"SetRotation", &Object::SetRotation>,
    // GetScale(object) -> point
    ObjectRow<"GetScale", &Object::GetScale>,
    // SetScale(object, point)
    ObjectRow<"SetScale", &Object::SetScale>,
    // GetPivot(object) -> point
    ObjectRow<"GetPivot", &Object::GetPivot>,
    // SetPivot(object, point)
    ObjectRow<"SetPivot", &Object::SetPivot>,
    // GetUVOffset(object) -> point
    ObjectRow<"GetUVOffset", &Object::GetUVOffset>,
    // SetUVOffset(object, point)
    ObjectRow<"SetUVOffset", &Object::SetUVOffset>,
    // GetClipBounds(object) -> {left, top, right, bottom}
    ObjectRow<"GetClipBounds", &Object::GetClipBounds>,
    // SetClipBounds(object, rectangle)
    ObjectRow<"SetClipBounds", &Object::SetClipBounds>,
    // GetClip(object) -> boolean
    ObjectRow<"GetClip", &Object::GetClip>,
    // SetClip(object, boolean)
    ObjectRow<"SetClip", &Object::SetClip>,
    // GetParentScene(object) -> scene or nil
    ObjectRow<"GetParentScene", &Object::GetParentScene>,
    // GetSibling(object, name) -> the object of that name in the same scene, or nil
    ObjectRow<"GetSibling", &Object::GetSibling>,
    // GetObject(object, path) -> object or nil: "/..." from the Game, "../..." from the own scene
    ObjectRow<"GetObject", &Object::GetObject>,
    // SetWindowedScene(object, scene or nil): the scene drawn inside the object
    ObjectRow<"SetWindowedScene", &SetWindowedScene>,
    // GetWindowedScene(object) -> scene or nil
    ObjectRow<"GetWindowedScene", &Object::GetWindowedScene>,
    // SetParentObject(object, object or nil): nothing else moves
    ObjectRow<"SetParentObject", &SetParentObject>,
    // GetParentObject(object) -> object or nil
    ObjectRow<"GetParentObject", &Object::GetParentObject>,
    // GetChildObjects(object) -> array of the scene's objects whose parent object this is
    ObjectRow<"GetChildObjects", &Object::GetChildObjects>,
    // SetBlendingMode(object, BlendMode number)
    ObjectRow<"SetBlendingMode", &Object::SetBlendingMode>,
    // GetBlendingMode(object) -> BlendMode number
    ObjectRow<"GetBlendingMode", &Object::GetBlendingMode>,
    // SetBlendingColor(object, colour)
    ObjectRow<"SetBlendingColor", &Object::SetBlendingColor>,
    // GetBlendingColor(object) -> {r, g, b, a}
    ObjectRow<"GetBlendingColor", &Object::GetBlendingColor>,

    // SetCurrentAnimation(object, name)
    ObjectRow<"SetCurrentAnimation", &Object::SetCurrentAnimation>,
    // GetCurrentAnimationName(object) -> name, "" when none
    ObjectRow<"GetCurrentAnimationName", &Object::GetCurrentAnimationName>,
    // HasAnimation(object, name) -> boolean
    ObjectRow<"HasAnimation", &Object::HasAnimation>,
    // SetAnimationSpeed(object, frames per second): of the current animation
    ObjectRow<"SetAnimationSpeed", &Object::SetAnimationSpeed>,
    // SetAnimationFrame(object, name, frame from 0)
    ObjectRow<"SetAnimationFrame", &Object::SetAnimationFrame>,
    // GetAnimationFrame(object, name) -> frame shown, -1 without the animation
    ObjectRow<"GetAnimationFrame", &Object::GetAnimationFrame>,
    // GetAnimationFramesCount(object, name) -> number, -1 without the animation
    ObjectRow<"GetAnimationFramesCount", &Object::GetAnimationFramesCount>,
    // StartAnimation(object): the current animation, unless it runs
    ObjectRow<"StartAnimation", &Object::StartAnimation>,
    // StopAnimation(object)
    ObjectRow<"StopAnimation", &Object::StopAnimation>,
    // RestartAnimation(object): the current animation from its first frame
    ObjectRow<"RestartAnimation", &Object::RestartAnimation>,
    // SetExternalFrames(object, name, source object, source animation): plays the source's frames
    ObjectRow<"SetExternalFrames", &SetExternalFrames>,
    // SetInternalFrames(object, name): its own frames again
    ObjectRow<"SetInternalFrames", &Object::SetInternalFrames>,
    // GetFrameBounds(object, name, frame) -> {left, top, right, bottom}
    ObjectRow<"GetFrameBounds", &Object::GetFrameBounds>,
    // SetFramePosition(object, name, frame, point)
    ObjectRow<"SetFramePosition", &SetFramePosition>,
    // SetFrameScale(object, name, frame, point)
    ObjectRow<"SetFrameScale", &SetFrameScale>,
    // DrawFrame(object, name, frame, point, alpha, BlendMode number): draws now
    ObjectRow<"DrawFrame", &DrawFrame>,
    // DrawObjectImmediate(object, alpha): draws the object now
    ObjectRow<"DrawObjectImmediate", &Object::DrawObjectImmediate>,
    // DrawFrameTinted(object, name, frame, point, alpha, BlendMode number, colour): draws now
    ObjectRow<"DrawFrameTinted", &DrawFrameTinted>,
    // LoadAnimation(object, name, ResourceLoadRequestType number): every animation for ""
    ObjectRow<"LoadAnimation", &LoadAnimation>,
    // LoadParticleSystem(object, ResourceLoadRequestType number)
    ObjectRow<"LoadParticleSystem", &LoadParticleSystem>,
    // UnloadAnimation(object, name): every animation for ""
    ObjectRow<"UnloadAnimation", &Object::UnloadAnimation>,
    // UnloadParticleSystem(object)
    ObjectRow<"UnloadParticleSystem", &Object::UnloadParticleSystem>,
    // IsAnimationLoaded(object, name) -> boolean
    ObjectRow<"IsAnimationLoaded", &Object::IsAnimationLoaded>,
    // GetAnimationCount(object) -> number
    ObjectRow<"GetAnimationCount", &Object::GetAnimationCount>,
    // SetLabelColor(object, colour)
    ObjectRow<"SetLabelColor", &Object::SetLabelColor>,
    // SetLabelAlign(object, horizontal, vertical Align numbers)
    ObjectRow<"SetLabelAlign", &Object::SetLabelAlign>,
    // SetLabelShown(object, boolean)
    ObjectRow<"SetLabelShown", &Object::SetLabelShown>,
    // SetLabelScale(object, number)
    ObjectRow<"SetLabelScale", &Object::SetLabelScale>,
    // GetLabelTextLength(object) -> UTF-16 units
    ObjectRow<"GetLabelTextLength", &Object::GetLabelTextLength>,
    // GetLabelTextWidth(object) -> number
    ObjectRow<"GetLabelTextWidth", &Object::GetLabelTextWidth>,
    // GetLabelFontHeight(object) -> number
    ObjectRow<"GetLabelFontHeight", &Object::GetLabelFontHeight>,
    // GetLabelUTF8Text(object) -> string, "" without a label
    ObjectRow<"GetLabelUTF8Text", &Object::GetLabelUTF8Text>,
    // IsPickable(object) -> boolean: shown, not fading out, and so is every parent object
    ObjectRow<"IsPickable", &Object::IsPickable>,
    // SetTransformParticles(object, boolean)
    ObjectRow<"SetTransformParticles", &Object::SetTransformParticles>,
    // GetTransformParticles(object) -> boolean
    ObjectRow<"GetTransformParticles", &Object::GetTransformParticles>,
    // SetEmitterTarget(object, emitter, target scriptable, shape object or nil)
    ObjectRow<"SetEmitterTarget", &Object::SetEmitterTarget>,
    // HasParticleType(object, type) -> boolean
    ObjectRow<"HasParticleType", &Object::HasParticleType>,
    // SetEmitterParticleType(object, emitter, source scriptable, type)
    ObjectRow<"SetEmitterParticleType", &Object::SetEmitterParticleType>,
    // SetEmitterRunning(object, emitter, boolean)
    ObjectRow<"SetEmitterRunning", &Object::SetEmitterRunning>,
    // SetEmitterPPS(object, emitter, particles per second): a rate not above 0 and finite emits nothing
    ObjectRow<"SetEmitterPPS", &Object::SetEmitterPPS>,
    // EmitParticles(object, emitter, count)
    ObjectRow<"EmitParticles", &Object::EmitParticles>,
    // EmitParticlesTo(object, emitter, target scriptable, point, count)
    ObjectRow<"EmitParticlesTo", &EmitParticlesTo>,
    // SetParticleTypeParamNumber(object, type, parameter, number)
    ObjectRow<"SetParticleTypeParamNumber", &Object::SetParticleTypeParamNumber>,
    // SetParticleTypeParamPoint(object, type, parameter, point)
    ObjectRow<"SetParticleTypeParamPoint", &SetParticleTypeParamPoint>,
    // SetParticleTypeParamColor(object, type, parameter, colour)
    ObjectRow<"SetParticleTypeParamColor", &Object::SetParticleTypeParamColor>,
    // Temp_SetVideoParams(object, video file, preload): makes the video graphic when there is none
    ObjectRow<"Temp_SetVideoParams", &SetVideoParams>,
    // PlayVideo(object)
    ObjectRow<"PlayVideo", &Object::PlayVideo>,
    // StopVideo(object)
    ObjectRow<"StopVideo", &Object::StopVideo>,
    // SetVideoLooped(object, boolean)
    ObjectRow<"SetVideoLooped", &Object::SetVideoLooped>,
    // SetNoSceneClip(object, boolean)
    ObjectRow<"SetNoSceneClip", &Object::SetNoSceneClip>,
    // GetNoSceneClip(object) -> boolean
    ObjectRow<"GetNoSceneClip", &Object::GetNoSceneClip>,
    // SetGraphicSlotPosition(object, drawing position 0-3, GraphicTypes slot 0-3)
    ObjectRow<"SetGraphicSlotPosition", &SetGraphicSlotPosition>,
    // UnloadGraphics(object)
    ObjectRow<"UnloadGraphics", &Object::UnloadGraphics>,
    // LoadGraphics(object, ResourceLoadRequestType number)
    ObjectRow<"LoadGraphics", &LoadGraphics>,
    // SetObjectLoading(object, ObjectLoadingBehavior number)
    ObjectRow<"SetObjectLoading", &Object::SetObjectLoading>,
    // GetObjectLoading(object) -> ObjectLoadingBehavior number
    ObjectRow<"GetObjectLoading", &Object::GetObjectLoading>,
    // GetCachedLoaded(object) -> boolean: what the last loaded check found
    ObjectRow<"GetCachedLoaded", &Object::IsCachedLoaded>,
    // IsLoaded(object) -> boolean
    ObjectRow<"IsLoaded", &Object::AreGraphicsLoaded>,
    // BytesToLoad(object) -> number
    ObjectRow<"BytesToLoad", &Object::BytesToLoad>,
    // SetNonHintable(object, boolean)
    ObjectRow<"SetNonHintable", &Object::SetNonHintable>,
    // GetNonHintable(object) -> boolean
    ObjectRow<"GetNonHintable", &Object::IsNonHintable>,
    // SetHintTarget(object, boolean): the hint search offers the object while it is shown and not locked
    ObjectRow<"SetHintTarget", &Object::SetHintTarget>,
    // GetHintTarget(object) -> boolean
    ObjectRow<"GetHintTarget", &Object::IsHintTarget>,
    // SetFadeSpeed(object, number)
    ObjectRow<"SetFadeSpeed", &Object::SetFadeSpeed>,
    // GetFadeSpeed(object) -> number
    ObjectRow<"GetFadeSpeed", &Object::GetFadeSpeed>,
    // GetActivated(object) -> boolean
    ObjectRow<"GetActivated", &Object::IsActivated>,
    // GetCachedGlobalTranslation(object) -> point: where the last draw put the object's origin
    ObjectRow<"GetCachedGlobalTranslation", &Object::GetCachedGlobalTranslation>,
    // SetLabel(object, key, values...) -> no value: the formatted translation becomes the label's
    // text. Written by hand, since it takes any number of values.
    {"SetLabel", &SetLabel},
    kEndOfTable,
};

} // namespace QOR::Scripting
