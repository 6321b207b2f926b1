#pragma once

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

} // namespace QOR::ProgressTest
