#pragma once

#include "Foundation/Serialization/Serializer.h"
#include "Progress/GlobalEventSink.h"

#include <string>
#include <vector>

namespace QOR::ProgressTest {

// Records every global event as "name" or "name(argument)".
class EventLog {
public:
    GlobalEventSink Sink() { return GlobalEventSink{&Record, this}; }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken = std::move(events_);
        events_.clear();
        return taken;
    }

private:
    static void Record(void* context, const char* name, const Property& argument)
    {
        auto* log = static_cast<EventLog*>(context);
        if (argument.GetKind() == Property::kNull)
            log->events_.push_back(name);
        else
            log->events_.push_back(std::string(name) + "(" + argument.ToString() + ")");
    }

    std::vector<std::string> events_;
};

// What `write` puts out, inside the root element "<root>...</>" that a record's reader expects.
template <class Write>
std::string WrittenInside(const char* root, Write write)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<");
    out.WriteRaw(root);
    out.WriteRaw(">");
    write(out);
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    return text;
}

} // namespace QOR::ProgressTest
