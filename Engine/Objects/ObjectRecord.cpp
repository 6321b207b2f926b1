// The saved record of an object: the same record fills it from its scene's definition file and from
// a saved game.
#include "Objects/Object.h"

#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Objects/Scene.h"
#include "Records/RecordFields.h"

#include <cstring>
#include <vector>

namespace QOR {
namespace {

constexpr const char* kDefaultCursor = "default_cursor";

void WriteSlotNumber(Serializer& out, int slot)
{
    out.WriteFormat("%i", slot);
}

} // namespace

void Object::SetDefaults()
{
    ForgetPick();
    // Every field it covers is written here or read after this by Deserialize.
    ForgetQuietness();
    currentSequence_ = -1;
    pickingType_ = PickingType::Frames;
    shown_ = true;
    locked_ = false;
    cursor_ = Symbol::Intern(kDefaultCursor);
    alpha_ = 1.0f;
    groupName_ = Symbol();
    pause_ = ObjectPause::PauseNone;
    focusable_ = false;
    hasKeyboardFocus_ = false;
    shapeType_ = ObjectShape::Rectangle;
    docking_ = ObjectDocking::None;
    size_ = Point{};
    windowedScene_.Reset();
    parentObject_.Reset();
    blendingMode_ = 1; // BlendMode Alpha
    blendingColor_ = Color::White();
    transformParticles_ = true;
    noSceneClip_ = false;
    objectLoading_ = ObjectLoadingBehavior::Automatic;
    nonHintable_ = false;
    hintTarget_ = false;
    destFade_ = 1.0f;
    fadeAlpha_ = 1.0f;
    fadeSpeed_ = 16.0f;
    fading_ = false;
    hideAfterFade_ = false;
    activated_ = false;
    transformation_ = Transformation{};
}

void Object::Serialize(Serializer& out)
{
    out.WriteFormat("<object name=\"%s\">", Record::AttributeText(GetName()).c_str());
    Scriptable::Serialize(out);

    out.BeginFieldWrite("Effects");
    out.WriteList(effects_, [](Serializer& s, const std::unique_ptr<Effect>& effect) { s.WriteEffect(effect.get()); });
    out.EndFieldWrite();
    out.BeginFieldWrite("Sequences");
    out.WriteList(sequences_, [](Serializer& s, const Sequence& sequence) { WriteSequence(s, sequence); });
    out.EndFieldWrite();
    if (currentSequence_ != -1)
        out.WriteField("CurrentSequence", currentSequence_);
    if (pickingType_ != PickingType::Frames)
        out.WriteField("PickingType", pickingType_);
    if (!shown_)
        out.WriteField("Shown", false);
    if (locked_)
        out.WriteField("Locked", true);
    if (std::strcmp(cursor_.c_str(), kDefaultCursor) != 0)
        out.WriteField("Cursor", cursor_.c_str());
    if (alpha_ != 1.0f)
        out.WriteField("Alpha", alpha_);
    if (!groupName_.empty())
        out.WriteField("GroupName", groupName_.c_str());
    if (pause_ != 0)
        out.WriteField("Pause", pause_);
    if (focusable_)
        out.WriteField("Focusable", true);
    if (hasKeyboardFocus_)
        out.WriteField("HasKeyboardFocus", true);
    if (shapeType_ != ObjectShape::Rectangle)
        out.WriteField("ShapeType", shapeType_);
    out.BeginFieldWrite("Shape");
    out.WritePolygon(shape_);
    out.EndFieldWrite();
    if (docking_ != 0)
        out.WriteField("Docking", docking_);
    if (size_.x != 0.0f || size_.y != 0.0f)
        out.WriteField("Size", size_);
    if (parentScene_)
        Record::WriteReferenceField(out, "ParentScene", parentScene_);
    if (const Scene* window = windowedScene_.Get())
        Record::WriteReferenceField(out, "WindowedScene", window);
    if (const Object* parent = parentObject_.Get())
        Record::WriteReferenceField(out, "ParentObject", parent);
    if (blendingMode_ != 1)
        out.WriteField("BlendingMode", blendingMode_);
    if (!(blendingColor_ == Color::White()))
        Record::WriteColorField(out, "BlendingColor", blendingColor_);
    if (!transformParticles_)
        out.WriteField("TransformParticles", false);
    if (noSceneClip_)
        out.WriteField("NoSceneClip", true);

    out.BeginFieldWrite("GraphicSlot");
    out.WriteList(graphicSlot_, [](Serializer& s, const std::unique_ptr<Graphic>& graphic) { s.WriteGraphic(graphic.get()); });
    out.EndFieldWrite();
    out.BeginFieldWrite("GraphicSlotMap");
    out.WriteList(graphicSlotMap_, [](Serializer& s, int slot) { WriteSlotNumber(s, slot); });
    out.EndFieldWrite();

    if (objectLoading_ != ObjectLoadingBehavior::Automatic)
        out.WriteField("ObjectLoading", objectLoading_);
    if (nonHintable_)
        out.WriteField("NonHintable", true);
    if (hintTarget_)
        out.WriteField("HintTarget", true);
    if (destFade_ != 1.0f)
        out.WriteField("DestFade", destFade_);
    if (fadeAlpha_ != 1.0f)
        out.WriteField("FadeAlpha", fadeAlpha_);
    if (fadeSpeed_ != 16.0f)
        out.WriteField("FadeSpeed", fadeSpeed_);
    if (fading_)
        out.WriteField("Fading", true);
    if (hideAfterFade_)
        out.WriteField("HideAfterFade", true);
    if (activated_)
        out.WriteField("Activated", true);
    transformation_.Write(out);
    drawingModifications_.Write(out);
    out.WriteRaw("</>");
}

void Object::Deserialize(Deserializer& in)
{
    // An object in a scene is named by the scene's record, whose name attribute made its path: the
    // record's own "Name" does not rename it away from that path.
    const std::string placedName = GetName();
    ClearParticles();
    SetDefaults();
    Scriptable::Deserialize(in);
    if (parentScene_ && GetName() != placedName)
        SetName(placedName);

    std::vector<std::unique_ptr<Effect>> effects;
    if (Record::ReadListField(in, "Effects", "eastl::vector<Effect*>", effects,
            [](Serializer& s, std::unique_ptr<Effect>& effect) { s.ReadEffect(effect); })) {
        effects_.clear();
        // An item the factory could not make ("null", or an unknown kind) holds no effect.
        for (auto& effect : effects) {
            if (effect)
                effects_.push_back(std::move(effect));
        }
    }
    Record::ReadListField(in, "Sequences", "eastl::vector<Sequence>", sequences_,
        [this](Serializer& s, Sequence& sequence) {
            if (const unsigned refused = ReadSequence(s, sequence))
                ReportWarning("Saved game {%s} was not written by this installation, and the code of %u point(s) of "
                              "sequence `%s` of `%s` is not the game's own; those points run no code",
                    s.ReadPath().c_str(), refused, sequence.Name.c_str(), GetPath().c_str());
        });
    if (Record::ReadInt(in, "CurrentSequence", "int", currentSequence_) &&
        (currentSequence_ < -1 || currentSequence_ >= int(sequences_.size()))) {
        ReportWarning("Object `%s` names sequence %i as current, but has %u sequences; none runs", GetPath().c_str(),
            currentSequence_, unsigned(sequences_.size()));
        currentSequence_ = -1;
    }
    Record::ReadInt(in, "PickingType", "PickingType::Type", pickingType_);
    Record::ReadBool(in, "Shown", "bool", shown_);
    Record::ReadBool(in, "Locked", "bool", locked_);
    Record::ReadSymbol(in, "Cursor", "Symbol", cursor_);
    Record::ReadFloat(in, "Alpha", "float", alpha_);
    Record::ReadSymbol(in, "GroupName", "Symbol", groupName_);
    Record::ReadInt(in, "Pause", "ObjectPause::Type", pause_);
    Record::ReadBool(in, "Focusable", "bool", focusable_);
    Record::ReadBool(in, "HasKeyboardFocus", "bool", hasKeyboardFocus_);
    Record::ReadInt(in, "ShapeType", "ObjectShape::Type", shapeType_);
    if (in.BeginField("Shape", "Polygon")) {
        in.ReadPolygon(shape_);
        in.EndField();
    } else if (in.HasField("Shape")) {
        shape_.Clear();
    }
    Record::ReadInt(in, "Docking", "ObjectDocking::Type", docking_);
    in.ReadPointField("Size", size_);
    // "ParentScene" is written for the reader's eyes: the object belongs to the scene whose record
    // lists it, which has set it already.
    Scriptable* reference = nullptr;
    if (Record::ReadReference(in, "WindowedScene", "Scene*", reference) && reference) {
        if (auto* window = dynamic_cast<Scene*>(reference))
            SetWindowedScene(window); // a window onto its own scene is refused there
        else
            ReportWarning("Windowed scene `%s` of `%s` is not a scene", reference->GetPath().c_str(), GetPath().c_str());
    }
    reference = nullptr;
    if (Record::ReadReference(in, "ParentObject", "Object*", reference) && reference) {
        if (auto* parent = dynamic_cast<Object*>(reference))
            SetParentObject(parent); // a parent chain back to this object is refused there
        else
            ReportWarning("Parent object `%s` of `%s` is not an object", reference->GetPath().c_str(), GetPath().c_str());
    }
    Record::ReadInt(in, "BlendingMode", "BlendMode::Type", blendingMode_);
    Record::ReadColor(in, "BlendingColor", "Color", blendingColor_);
    Record::ReadBool(in, "TransformParticles", "bool", transformParticles_);
    Record::ReadBool(in, "NoSceneClip", "bool", noSceneClip_);

    std::vector<std::unique_ptr<Graphic>> graphics;
    if (in.HasField("GraphicSlot")) {
        ForgetKeptAnimation();
        for (auto& graphic : graphicSlot_)
            graphic.reset();
        Record::ReadListField(in, "GraphicSlot", "Array<Graphic*[GraphicTypes::All]>", graphics,
            [](Serializer& s, std::unique_ptr<Graphic>& graphic) { s.ReadGraphic(graphic); });
        // Only four slots exist; further items are not the record's.
        for (size_t slot = 0; slot < graphics.size() && slot < graphicSlot_.size(); ++slot)
            graphicSlot_[slot] = std::move(graphics[slot]);
    }
    std::vector<int> slotMap;
    if (Record::ReadListField(in, "GraphicSlotMap", "Array<int[GraphicTypes::All]>", slotMap,
            [](Serializer& s, int& slot) {
                const char* text = s.ReadText();
                s.CheckNumberText(text);
                slot = Record::ParseInt(text);
            })) {
        for (size_t position = 0; position < slotMap.size() && position < graphicSlotMap_.size(); ++position) {
            const int slot = slotMap[position];
            if (slot < 0 || slot >= kGraphicSlotCount) {
                ReportWarning("Object `%s` draws graphic slot %i at position %u; slots are 0 to %i", GetPath().c_str(),
                    slot, unsigned(position), kGraphicSlotCount - 1);
                continue;
            }
            graphicSlotMap_[position] = slot;
        }
    }

    Record::ReadInt(in, "ObjectLoading", "ObjectLoadingBehavior::Type", objectLoading_);
    Record::ReadBool(in, "NonHintable", "bool", nonHintable_);
    Record::ReadBool(in, "HintTarget", "bool", hintTarget_);
    Record::ReadFloat(in, "DestFade", "float", destFade_);
    Record::ReadFloat(in, "FadeAlpha", "float", fadeAlpha_);
    Record::ReadFloat(in, "FadeSpeed", "float", fadeSpeed_);
    Record::ReadBool(in, "Fading", "bool", fading_);
    Record::ReadBool(in, "HideAfterFade", "bool", hideAfterFade_);
    Record::ReadBool(in, "Activated", "bool", activated_);
    if (in.BeginElement("Transformation", nullptr)) {
        transformation_.Read(in);
        in.EndElement();
    }
    if (in.BeginElement("DrawingModifications", nullptr)) {
        drawingModifications_.Read(in);
        in.EndElement();
    }

    for (const auto& effect : effects_)
        effect->Owner = this;
    for (Sequence& sequence : sequences_)
        sequence.Owner = this;
    // The checked setters above mark the object; what was just read is not a change.
    ClearDirty();
    // Read in place, field by field (scripts compiled on the way may have picked): the next pick
    // reads the object afresh.
    ForgetPick();
}

} // namespace QOR
