// The saved record of every scriptable: the fields each object, scene and Game record starts with.
#include "Objects/Scriptable.h"

#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Foundation/Text/Strings.h"
#include "Objects/ForeignSaveCode.h"
#include "Objects/GameHost.h"
#include "Objects/GlobalEventTable.h"
#include "Records/RecordFields.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace QOR {
namespace {

// The handler whose record is being read, as the report of its code's compile error names it.
struct HandlerReading {
    const Scriptable* owner;
    uint64_t ownerSerial;
    const EventHandler* handler; // null between handlers
};

std::string DescribeHandlerReading(const void* subject)
{
    const auto& reading = *static_cast<const HandlerReading*>(subject);
    if (reading.handler == nullptr)
        return {};
    // Compiling runs the code's chunk, which may have deleted the owner, and its handlers with it.
    if (!Typeable::IsLive(static_cast<const Typeable*>(reading.owner), reading.ownerSerial))
        return "while compiling a handler of an object deleted since";
    std::string text = "while compiling the handler of `";
    text += reading.handler->name.view();
    text += "` of `";
    text += reading.owner->GetPath();
    text += '`';
    if (!reading.handler->origin.empty()) {
        text += ", read from ";
        text += reading.handler->origin.view();
    }
    return text;
}

} // namespace

void Scriptable::Serialize(Serializer& out)
{
    if (flags_ != 0)
        out.WriteUInt64("Flags", flags_);
    if (!name_.empty())
        out.WriteField("Name", name_);
    if (const Scriptable* classObject = class_.Get())
        Record::WriteReferenceField(out, "Class", classObject);
    out.WriteField("Type", type_.c_str());

    out.BeginFieldWrite("Timers");
    out.WriteList(timers_, [](Serializer& s, double seconds) { s.WriteFormat("%g", seconds); });
    out.EndFieldWrite();

    out.WritePropertyList(properties_);

    out.BeginFieldWrite("EventHandlers");
    out.WriteList(handlers_, [](Serializer& s, const EventHandler& handler) { WriteEventHandler(s, handler); });
    out.EndFieldWrite();

    out.BeginFieldWrite("ReceivedEventsQueue");
    out.WriteList(receivedEvents_, [](Serializer& s, const EventCall& call) { WriteEventCall(s, call); });
    out.EndFieldWrite();
}

// Handlers whose saved code was refused as another installation's (see ForeignSaveCode) run what
// the object's definition gives for their events instead, or nothing when it gives nothing.
void Scriptable::UseDefinitionHandlers(Serializer& in, const std::string& owner, const std::vector<size_t>& refused)
{
    ForeignSaveCode* check = CurrentForeignSaveCode();
    const uint64_t serial = GetSerial();
    for (size_t i = refused.size(); i-- > 0;) {
        const Symbol event = handlers_[refused[i]].name;
        // Compiled aside: the chunk that compiling runs may give this object more handlers, moving
        // the list, or delete it.
        ScriptCode code;
        const bool defined = check != nullptr && check->DefinitionHandler(owner, event.view(), code);
        if (!Typeable::IsLive(static_cast<const Typeable*>(this), serial))
            return;
        ReportWarning("Saved game {%s} was not written by this installation, and its code for the event `%s` of `%s` "
                      "is not the game's own; %s",
            in.ReadPath().c_str(), event.c_str(), GetPath().c_str(),
            defined ? "the handler from the definition runs instead" : "the definition has none, so none runs");
        if (defined)
            handlers_[refused[i]].code = std::move(code);
        else
            handlers_.erase(handlers_.begin() + std::ptrdiff_t(refused[i]));
    }
}

void Scriptable::Deserialize(Serializer& in)
{
    receivedEvents_.reserve(4);
    flags_ = 0;
    std::string placedName = std::move(name_);
    name_.clear();
    class_.Reset();
    dirty_ = false;
    // The handlers and the class are read below.
    ForgetQuietness();

    Record::ReadUInt64(in, "Flags", "FlagBits", flags_);
    // A record that says no name keeps the one its place gave it (the element's attribute, the
    // parent's list): the object's path, and so every reference to it, is built from that name.
    if (!Record::ReadString(in, "Name", "String", name_))
        name_ = std::move(placedName);
    Scriptable* classObject = nullptr;
    if (Record::ReadReference(in, "Class", "Scriptable*", classObject) && classObject)
        SetClass(classObject); // a class that would lead back to this object is refused there
    Record::ReadSymbol(in, "Type", "Symbol", type_);

    timersIdle_ = false; // the record may start timers
    if (in.HasField("Timers")) {
        // Kept as saved games have it: the first timer stops as soon as the field is there, the
        // others only when an item says so.
        timers_[0] = 0.0;
        if (in.BeginField("Timers", "Array<Number[NUM_TIMERS]>")) {
            std::vector<double> items;
            in.ReadList(items, [](Serializer& s, double& seconds) { seconds = s.ReadDouble(); });
            in.EndField();
            // Only eight timers exist; further items are not the record's.
            for (size_t i = 0; i < items.size() && i < timers_.size(); ++i)
                timers_[i] = items[i];
        }
    }

    Record::ReadListField(in, "PropertyList", "eastl::vector<Property>", properties_.MutableEntries(),
        [](Serializer& s, Property& property) { s.ReadProperty(property); });
    // The record's own name in its file, by which the definition names the same object.
    const std::string owner = std::strcmp(in.CursorName(), "object") == 0 ? in.ReadNameAttribute() : std::string();
    std::vector<size_t> refused;
    {
        // Handlers read from source are compiled as they are read; a failure names the handler.
        HandlerReading reading{this, GetSerial(), nullptr};
        const ScriptCallPlace place(&DescribeHandlerReading, &reading);
        Record::ReadListField(in, "EventHandlers", "eastl::vector<EventHandler>", handlers_,
            [this, &refused, &reading](Serializer& s, EventHandler& slot) {
                // Read aside and moved to its place afterwards: the chunk that compiling runs may
                // give this object more handlers, moving the list and the slot with it.
                const size_t index = size_t(&slot - handlers_.data());
                EventHandler handler;
                reading.handler = &handler;
                const bool kept = ReadEventHandler(s, handler);
                reading.handler = nullptr;
                if (!Typeable::IsLive(static_cast<const Typeable*>(this), reading.ownerSerial))
                    return;
                handlers_[index] = std::move(handler);
                if (!kept)
                    refused.push_back(index);
            });
    }
    UseDefinitionHandlers(in, owner, refused);
    Record::ReadListField(in, "ReceivedEventsQueue", "eastl::vector<EventCall>", receivedEvents_,
        [](Serializer& s, EventCall& call) { ReadEventCall(s, call); });

    if (GameHost* game = CurrentGameHost())
        game->GetGlobalEvents().RegisterHandlersOf(this);
}

} // namespace QOR
