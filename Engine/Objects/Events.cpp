#include "Objects/Events.h"

#include "Foundation/Serialization/Serializer.h"
#include "Records/CompiledCode.h"

namespace QOR {

void WriteEventHandler(Serializer& out, const EventHandler& handler)
{
    out.WriteRaw("<EventHandler>");
    out.WriteField("EventName", handler.name.c_str());
    WriteScriptCode(out, handler.code);
    out.WriteRaw("</>");
}

bool ReadEventHandler(Serializer& in, EventHandler& handler)
{
    std::string_view origin = in.ReadPath();
    if (origin.starts_with("./"))
        origin.remove_prefix(2);
    handler.origin = Symbol::Intern(origin);
    if (in.BeginField("EventName", "Symbol")) {
        handler.name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    return ReadScriptCode(in, handler.code);
}

void WriteEventCall(Serializer& out, const EventCall& call)
{
    out.WriteRaw("<EventCall>");
    out.WriteField("EventName", call.name.c_str());
    out.BeginFieldWrite("Argument");
    out.WriteProperty(call.argument);
    out.EndFieldWrite();
    out.WriteRaw("</>");
}

void ReadEventCall(Serializer& in, EventCall& call)
{
    if (in.BeginField("EventName", "Symbol")) {
        call.name = Symbol::Intern(in.ReadText());
        in.EndField();
    }
    if (in.BeginField("Argument", "Property")) {
        in.ReadProperty(call.argument);
        in.EndField();
    }
}

} // namespace QOR
