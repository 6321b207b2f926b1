#include "PlainRecords.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace QOR::Bench {
namespace {

using XmlNode = rapidxml::xml_node<char>;

const XmlNode* Field(const XmlNode* record, const char* name)
{
    return record ? record->first_node(name) : nullptr;
}

// A field's text: its first child's, a data or CDATA node.
const char* Text(const XmlNode* field)
{
    const XmlNode* value = field ? field->first_node() : nullptr;
    return value ? value->value() : "";
}

const char* Attribute(const XmlNode* node, const char* name)
{
    const rapidxml::xml_attribute<char>* attribute = node->first_attribute(name);
    return attribute ? attribute->value() : "";
}

bool ReadText(const XmlNode* record, const char* name, std::string& out)
{
    const XmlNode* field = Field(record, name);
    if (!field)
        return false;
    out = Text(field);
    return true;
}

// Each "e" item's value node, in order.
template <class ReadItem> void ReadList(const XmlNode* field, ReadItem&& readItem)
{
    const XmlNode* elements = Field(field, "elements");
    if (!elements)
        return;
    for (const XmlNode* e = elements->first_node("e"); e; e = e->next_sibling("e"))
        readItem(e->first_node() ? e->first_node() : e);
}

void ReadProperty(const XmlNode* node, PlainProperty& out)
{
    out.name = Attribute(node, "name");
    out.type = Attribute(node, "type");
    out.text = Text(node);
    if (out.type == "number")
        out.number = std::strtod(out.text.c_str(), nullptr);
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : (c == '/' ? 63 : -1);
}

void DecodeBase64(const char* text, std::vector<unsigned char>& out)
{
    out.clear();
    out.reserve(std::strlen(text) / 4 * 3);
    uint32_t bits = 0;
    int held = 0;
    for (const char* p = text; *p; ++p) {
        const int value = Base64Value(*p);
        if (value < 0)
            break;
        bits = bits << 6 | uint32_t(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<unsigned char>(bits >> held));
        }
    }
}

void ReadHandler(const XmlNode* node, PlainHandler& out)
{
    ReadText(node, "EventName", out.event);
    const XmlNode* code = Field(node, "Code");
    if (!code)
        return;
    if (const XmlNode* bytes = Field(code, "ByteCode"))
        DecodeBase64(Text(bytes), out.code);
    ReadText(code, "SourceCode", out.source);
    if (const XmlNode* offset = Field(code, "ByteCodeOffset"))
        out.codeOffset = uint32_t(std::strtoul(Text(offset), nullptr, 10));
}

// A graphic or an effect, or "null".
void ReadItem(const XmlNode* node, PlainItem& out)
{
    if (node->type() != rapidxml::node_element)
        return;
    out.type = Attribute(node, "type");
    for (const XmlNode* field = node->first_node(); field; field = field->next_sibling())
        out.fields.emplace_back(field->name(), Text(field));
}

// The fields every scriptable's record starts with; false for a name that is not one of them.
bool ReadScriptableField(std::string_view name, const XmlNode* field, PlainRecord& out)
{
    if (name == "Flags")
        out.flags = std::strtoull(Text(field), nullptr, 10);
    else if (name == "Name")
        out.name = Text(field);
    else if (name == "Class")
        out.className = Text(field);
    else if (name == "Type")
        out.type = Text(field);
    else if (name == "Timers")
        ReadList(field, [&](const XmlNode* item) { out.timers.push_back(std::strtod(item->value(), nullptr)); });
    else if (name == "PropertyList")
        ReadList(field, [&](const XmlNode* item) { ReadProperty(item, out.properties.emplace_back()); });
    else if (name == "EventHandlers")
        ReadList(field, [&](const XmlNode* item) { ReadHandler(item, out.handlers.emplace_back()); });
    else if (name == "ReceivedEventsQueue")
        ReadList(field, [&](const XmlNode* item) {
            auto& call = out.receivedEvents.emplace_back();
            ReadText(item, "EventName", call.first);
            if (const XmlNode* argument = Field(item, "Argument"); argument && argument->first_node())
                ReadProperty(argument->first_node(), call.second);
        });
    else
        return false;
    return true;
}

void ReadShape(const XmlNode* shape, PlainRecord& out)
{
    if (const XmlNode* points = Field(shape, "Points")) {
        const long count = std::strtol(Attribute(points, "count"), nullptr, 10);
        out.points.reserve(size_t(count > 0 ? count : 0) * 2);
        const char* p = points->value();
        for (long i = 0; i < 2 * count && *p; ++i) {
            char* end = nullptr;
            out.points.push_back(float(std::strtod(p, &end)));
            p = *end ? end + 1 : end;
        }
    }
    if (const XmlNode* indices = Field(shape, "Indices")) {
        const char* p = indices->value();
        for (long i = std::strtol(Attribute(indices, "count"), nullptr, 10); i > 0 && *p; --i) {
            char* end = nullptr;
            out.indices.push_back(uint32_t(std::strtoul(p, &end, 10)));
            p = *end ? end + 1 : end;
        }
    }
    if (const XmlNode* areas = Field(shape, "Areas")) {
        const char* p = areas->value();
        for (long i = std::strtol(Attribute(areas, "count"), nullptr, 10); i > 0 && *p; --i) {
            char* end = nullptr;
            out.areas.push_back(std::strtod(p, &end));
            p = *end ? end + 1 : end;
        }
    }
}

int IntOf(const XmlNode* field)
{
    return int(std::strtol(Text(field), nullptr, 10));
}

bool BoolOf(const XmlNode* field)
{
    return std::strcmp(Text(field), "true") == 0;
}

float FloatOf(const XmlNode* field)
{
    return float(std::strtod(Text(field), nullptr));
}

// "a;b;..." into `count` floats.
void FloatsOf(const XmlNode* field, float* out, int count)
{
    const char* p = Text(field);
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = float(std::strtod(p, &end));
        p = *end ? end + 1 : end;
    }
}

// One walk over the record's fields, each sent to its reader by its name (in the order the engine
// writes them, so that the usual field is found early in the chain).
void ReadObject(const XmlNode* record, PlainRecord& out)
{
    out.name = Attribute(record, "name");
    for (const XmlNode* field = record->first_node(); field; field = field->next_sibling()) {
        const std::string_view name(field->name(), field->name_size());
        if (ReadScriptableField(name, field, out))
            continue;
        if (name == "Effects")
            ReadList(field, [&](const XmlNode* item) { ReadItem(item, out.effects.emplace_back()); });
        else if (name == "Sequences")
            ReadList(field, [&](const XmlNode*) { ++out.sequences; });
        else if (name == "CurrentSequence")
            out.ints[0] = IntOf(field);
        else if (name == "PickingType")
            out.ints[1] = IntOf(field);
        else if (name == "Shown")
            out.flagsRead[0] = BoolOf(field);
        else if (name == "Locked")
            out.flagsRead[1] = BoolOf(field);
        else if (name == "Cursor")
            out.cursor = Text(field);
        else if (name == "Alpha")
            out.floats[0] = FloatOf(field);
        else if (name == "GroupName")
            out.groupName = Text(field);
        else if (name == "Pause")
            out.ints[2] = IntOf(field);
        else if (name == "Focusable")
            out.flagsRead[2] = BoolOf(field);
        else if (name == "HasKeyboardFocus")
            out.flagsRead[3] = BoolOf(field);
        else if (name == "ShapeType")
            out.ints[3] = IntOf(field);
        else if (name == "Shape")
            ReadShape(field, out);
        else if (name == "Docking")
            out.ints[4] = IntOf(field);
        else if (name == "Size")
            FloatsOf(field, out.size, 2);
        else if (name == "WindowedScene")
            out.windowedScene = Text(field);
        else if (name == "ParentObject")
            out.parentObject = Text(field);
        else if (name == "BlendingMode")
            out.ints[5] = IntOf(field);
        else if (name == "BlendingColor")
            FloatsOf(field, out.color, 4);
        else if (name == "TransformParticles")
            out.flagsRead[4] = BoolOf(field);
        else if (name == "NoSceneClip")
            out.flagsRead[5] = BoolOf(field);
        else if (name == "GraphicSlot")
            ReadList(field, [&](const XmlNode* item) { ReadItem(item, out.graphics.emplace_back()); });
        else if (name == "GraphicSlotMap")
            ReadList(field, [&](const XmlNode* item) { out.slotMap.push_back(int(std::strtol(item->value(), nullptr, 10))); });
        else if (name == "ObjectLoading")
            out.ints[6] = IntOf(field);
        else if (name == "NonHintable")
            out.flagsRead[6] = BoolOf(field);
        else if (name == "HintTarget")
            out.flagsRead[7] = BoolOf(field);
        else if (name == "DestFade")
            out.floats[1] = FloatOf(field);
        else if (name == "FadeAlpha")
            out.floats[2] = FloatOf(field);
        else if (name == "FadeSpeed")
            out.floats[3] = FloatOf(field);
        else if (name == "Fading")
            out.flagsRead[8] = BoolOf(field);
        else if (name == "HideAfterFade")
            out.flagsRead[9] = BoolOf(field);
        else if (name == "Activated")
            out.flagsRead[10] = BoolOf(field);
        else if (name == "Transformation") {
            for (const XmlNode* part = field->first_node(); part; part = part->next_sibling()) {
                const std::string_view partName(part->name(), part->name_size());
                if (partName == "Translation")
                    FloatsOf(part, out.transformation, 2);
                else if (partName == "Rotation")
                    out.transformation[2] = FloatOf(part);
                else if (partName == "Scale")
                    FloatsOf(part, out.transformation + 3, 2);
                else if (partName == "Pivot")
                    FloatsOf(part, out.transformation + 5, 2);
            }
        } else if (name == "DrawingModifications") {
            for (const XmlNode* part = field->first_node(); part; part = part->next_sibling()) {
                const std::string_view partName(part->name(), part->name_size());
                if (partName == "UVOffset")
                    FloatsOf(part, out.drawing, 2);
                else if (partName == "Clip")
                    out.flagsRead[11] = BoolOf(part);
                else if (partName == "ClipBounds")
                    FloatsOf(part, out.drawing + 2, 4);
            }
        }
    }
}

} // namespace

size_t ReadPlainRecord(const rapidxml::xml_document<char>& document, PlainRecord& out)
{
    const XmlNode* record = document.first_node();
    if (!record)
        return 0;
    for (const XmlNode* field = record->first_node(); field; field = field->next_sibling()) {
        const std::string_view name(field->name(), field->name_size());
        if (ReadScriptableField(name, field, out))
            continue;
        if (name == "WasActivated")
            out.flagsRead[0] = BoolOf(field);
        else if (name == "Visited")
            out.flagsRead[1] = BoolOf(field);
        else if (name == "EstimatedImagesSize")
            out.estimated[0] = std::strtoull(Text(field), nullptr, 10);
        else if (name == "EstimatedPaddedImagesSize")
            out.estimated[1] = std::strtoull(Text(field), nullptr, 10);
        else if (name == "Interface")
            out.interfaceScene = Text(field);
        else if (name == "Size")
            FloatsOf(field, out.size, 2);
        else if (name == "HasDockedChildren")
            out.flagsRead[2] = BoolOf(field);
        else if (name == "ClipToSize")
            out.flagsRead[3] = BoolOf(field);
        else if (name == "DrawSelf")
            out.flagsRead[4] = BoolOf(field);
        else if (name == "SceneCacheColor")
            FloatsOf(field, out.color, 4);
        else if (name == "CleanParticlesOnDeactivate")
            out.flagsRead[5] = BoolOf(field);
        else if (name == "Music")
            out.music = Text(field);
        else if (name == "Paused")
            out.ints[0] = IntOf(field);
        else if (name == "Active")
            out.flagsRead[6] = BoolOf(field);
        else if (name == "LoadingBehavior")
            out.ints[1] = IntOf(field);
        else if (name == "SaveBehavior")
            out.ints[2] = IntOf(field);
        else if (name == "subscenes")
            ReadList(field, [&](const XmlNode* item) { out.subscenes.emplace_back(item->value()); });
        else if (name == "objects")
            ReadList(field, [&](const XmlNode* item) {
                if (std::strcmp(item->name(), "object") == 0)
                    ReadObject(item, out.objects.emplace_back());
            });
    }
    return out.objects.size();
}

} // namespace QOR::Bench
