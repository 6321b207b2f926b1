#include "Objects/Scriptable.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Lua/LuaErrorPlace.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Lua/LuaObjectArgs.h"
#include "Foundation/Report/Report.h"
#include "Objects/EventTrace.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Records/CompiledCode.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace QOR {
namespace {

// No content nests classes this deep; the bound only guards the search against a chain that was
// built around the checks (say, by a class object destroyed and its address reused).
constexpr int kMaxClassDepth = 256;

bool SameName(Symbol stored, const char* name)
{
    return stored.c_str() == name || std::strcmp(stored.c_str(), name) == 0;
}

// A handler being run, as its error report names it.
struct HandlerCall {
    const Scriptable* receiver;
    uint64_t receiverSerial;
    const Scriptable* holder; // the object, or the class object, whose handler runs
    uint64_t holderSerial;
    const char* event;
    Symbol origin;
};

std::string PathOrGone(const Scriptable* object, uint64_t serial)
{
    // The handler may have deleted the object it ran for.
    if (!Typeable::IsLive(static_cast<const Typeable*>(object), serial))
        return "an object deleted since";
    // Built by appending: GCC 12 warns wrongly (-Wrestrict) about "`" + a returned string here.
    std::string text = "`";
    text += object->GetPath();
    text += '`';
    return text;
}

std::string DescribeHandlerCall(const void* subject)
{
    const auto& call = *static_cast<const HandlerCall*>(subject);
    std::string text = "while running the handler of `" + std::string(call.event) + "` of " +
        PathOrGone(call.holder, call.holderSerial);
    if (call.holder != call.receiver)
        text += " for " + PathOrGone(call.receiver, call.receiverSerial);
    if (call.origin.empty())
        text += ", added by a script";
    else
        text += ", read from " + std::string(call.origin.view());
    return text;
}

} // namespace

Scriptable::Scriptable() = default;

Scriptable::~Scriptable()
{
    ObjectRegistry::Forget(this);
}

Scriptable* Scriptable::FindByPath(const char* path)
{
    if (!path || !*path)
        return nullptr;
    return ObjectRegistry::Find(path);
}

Scriptable* Scriptable::GetOrCreate(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (Scriptable* found = ObjectRegistry::Find(path))
        return found;
    size_t length = std::strlen(path);
    Scriptable* object = nullptr;
    if (length == 1 && path[0] == '/')
        object = ObjectRegistry::MakeGame();
    else if (path[length - 1] == '/')
        object = new Scene();
    else
        object = new Object();
    if (!object)
        return nullptr;
    ObjectRegistry::Register(path, object);
    // Nobody owns it until the record that places it is read (or until the end of the game).
    ObjectRegistry::HoldUnowned(object);
    return object;
}

void Scriptable::SetFlag(int bit, bool value)
{
    if (bit < 0 || bit >= 64)
        return;
    uint64_t mask = uint64_t(1) << bit;
    flags_ = value ? (flags_ | mask) : (flags_ & ~mask);
}

bool Scriptable::SetClass(Scriptable* classObject)
{
    int depth = 0;
    for (const Scriptable* step = classObject; step; step = step->class_.Get()) {
        if (step == this || ++depth > kMaxClassDepth) {
            ReportWarning("Class `%s` of `%s` inherits from the object itself; the class is not set",
                classObject->GetPath().c_str(), GetPath().c_str());
            return false;
        }
    }
    class_ = classObject;
    ForgetQuietness();
    return true;
}

// --- timers -----------------------------------------------------------------------------------------

double Scriptable::GetTimer(int index) const
{
    return index >= 0 && index < kTimerCount ? timers_[size_t(index)] : 0.0;
}

void Scriptable::SetTimer(int index, double seconds)
{
    if (index < 0 || index >= kTimerCount)
        return;
    timers_[size_t(index)] = std::isnan(seconds) ? 0.0 : seconds;
    timersIdle_ = false;
    dirty_ = true;
}

void Scriptable::CountTimersDown(double timeStep)
{
    for (int i = 0; i < kTimerCount; ++i) {
        double& timer = timers_[size_t(i)];
        // Written so that a NaN read from a damaged save counts as not running, like a negative
        // value, instead of keeping its object dirty for ever.
        if (!(timer > 0.0))
            continue;
        dirty_ = true;
        timer -= timeStep;
        if (timer <= 0.0) {
            timer = 0.0;
            CallEvent("Timer", Property(double(i)));
        }
    }
}

// --- properties ---------------------------------------------------------------------------------------

const Property& Scriptable::GetProperty(const char* name) const
{
    const Property* found = properties_.Find(name);
    return found ? *found : PropertyList::Null();
}

void Scriptable::SetProperty(const char* name, const Property& value)
{
    dirty_ = true;
    Symbol symbol = Symbol::Intern(name);
    if (properties_.Set(symbol, value) == PropertyList::SetResult::kNothing)
        return;
    ExecuteEvent("PropertyChanged", Property(symbol.c_str()));
}

void Scriptable::SwapTrueFalse(const char* name)
{
    const Property& current = GetProperty(name);
    bool value = true;
    if (current.GetKind() == Property::kBool)
        value = !current.GetBool();
    else if (current.GetKind() != Property::kNull)
        ReportWarning("Trying to swap non-boolean flag. Flag set to true.");
    SetProperty(name, Property(value));
}

bool Scriptable::RemoveProperty(const char* name)
{
    if (!properties_.Remove(name))
        return false;
    dirty_ = true;
    return true;
}

// --- handlers -----------------------------------------------------------------------------------------

const EventHandler* Scriptable::FindEventHandler(const char* name, const Scriptable** holder) const
{
    if (!name)
        return nullptr;
    int depth = 0;
    for (const Scriptable* step = this; step && depth <= kMaxClassDepth; step = step->class_.Get(), ++depth) {
        for (const EventHandler& handler : step->handlers_) {
            if (SameName(handler.name, name)) {
                if (holder)
                    *holder = step;
                return &handler;
            }
        }
    }
    return nullptr;
}

bool Scriptable::AddEventHandlerCompiled(const char* name, const ScriptCode& code)
{
    if (!name)
        name = "";
    if (FindEventHandler(name)) {
        ReportWarning("Trying to add handler for event `%s' but a handler for that event already exists", name);
        return false;
    }
    handlers_.push_back({Symbol::Intern(name), code, Symbol()});
    ForgetQuietness();
    return true;
}

namespace {

// The header line becomes the first line of a Lua chunk: a line break in a name would end the
// comment and turn the rest of the name into code.
void AppendWithoutLineBreaks(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
}

} // namespace

bool Scriptable::AddEventHandler(const char* name, const std::string& source)
{
    if (!name)
        name = "";
    std::string text = "-- ";
    AppendWithoutLineBreaks(text, name_);
    text += " : On";
    AppendWithoutLineBreaks(text, name);
    text += '\n';
    text += source;
    return AddEventHandlerCompiled(name, CompileScriptCode(text));
}

// --- events -------------------------------------------------------------------------------------------

int Scriptable::CallEvent(const char* name, const Property& argument)
{
    return QueueEvent(Symbol::Intern(name), Property(argument));
}

int Scriptable::QueueEvent(Symbol name, Property&& argument)
{
    receivedEvents_.push_back(EventCall{name, std::move(argument)});
    return int(receivedEvents_.size()) - 1;
}

int Scriptable::CallEventIfPresent(const char* name, const Property& argument)
{
    if (!FindEventHandler(name))
        return -1;
    return CallEvent(name, argument);
}

void Scriptable::Update(double timeStep)
{
    // Handlers may queue more events here, on this object too; they run in this same loop. A
    // handler may also destroy this object, taking the queue with it.
    const WeakRef<Scriptable> self(this);
    while (!receivedEvents_.empty()) {
        // Most queued events find no handler (every animation's end queues one): they go without
        // being moved out.
        if (!FindEventHandler(receivedEvents_.front().name.c_str())) {
            receivedEvents_.erase(receivedEvents_.begin());
            continue;
        }
        EventCall call = std::move(receivedEvents_.front());
        receivedEvents_.erase(receivedEvents_.begin());
        ExecuteFoundEvent(this, call.name.c_str(), call.argument);
        if (!self)
            return;
    }
    if (FindEventHandler("Update"))
        ExecuteFoundEvent(this, "Update", Property(timeStep));
}

bool Scriptable::IsActiveForGlobalEvents() const
{
    if (const auto* scene = dynamic_cast<const Scene*>(this))
        return scene->IsActive();
    if (const auto* object = dynamic_cast<const Object*>(this))
        return object->GetParentScene() != nullptr && object->GetParentScene()->IsActive();
    return false;
}

bool Scriptable::RunEventHandler(lua_State* state, Scriptable* owner, const char* name, const Property& argument)
{
    if (!state || !owner)
        return false;
    const Scriptable* holder = nullptr;
    const EventHandler* handler = owner->FindEventHandler(name, &holder);
    if (!handler)
        return false;
    if constexpr (kDebugTraceCompiled) {
        if (cvShowHandledEvents.Get() && std::strcmp(name, "Update") != 0)
            QOR_TRACE("%s", HandledEventTrace(owner, holder, name, argument).c_str());
    }
    // An error report names the handler; nothing is formatted unless there is one.
    const HandlerCall call{this, GetSerial(), holder, holder->GetSerial(), name, handler->origin};
    const ScriptCallPlace place(&DescribeHandlerCall, &call);
    // The chunk is copied into Lua before the call, so a handler that adds handlers (and moves
    // the owner's vector) cannot pull the code from under the loader.
    LuaHost host(state);
    return host.RunScriptCode(this, handler->code, [&] { Lua::PushProperty(state, argument); });
}

bool Scriptable::ExecuteEvent(Scriptable* owner, const char* name, const Property& argument)
{
    // Most events of most objects have no handler ("Update", "BeginDraw" every frame): find that
    // out before touching the script state.
    if (!owner || !owner->FindEventHandler(name))
        return false;
    return ExecuteFoundEvent(owner, name, argument);
}

bool Scriptable::ExecuteFoundEvent(Scriptable* owner, const char* name, const Property& argument)
{
    lua_State* state = MainLuaHost().State();
    if (!state)
        return false;
    const int top = lua_gettop(state);
    RunEventHandler(state, owner, name, argument);
    lua_settop(state, top);
    return false;
}

bool Scriptable::ExecuteQuestionEvent(const char* name, const Property& argument, bool defaultAnswer)
{
    // Asked of many objects at once (every hint candidate), which mostly have no handler for it.
    if (!FindEventHandler(name))
        return defaultAnswer;
    lua_State* state = MainLuaHost().State();
    if (!state)
        return defaultAnswer;
    const int top = lua_gettop(state);
    bool answer = defaultAnswer;
    if (RunEventHandler(state, this, name, argument) && lua_gettop(state) > top) {
        const int last = lua_gettop(state);
        switch (lua_type(state, last)) {
        case LUA_TBOOLEAN:
            answer = lua_toboolean(state, last) != 0;
            break;
        case LUA_TNIL:
            break;
        default:
            WarnArgumentType(state, last, Lua::kWantedBool);
            break;
        }
    }
    lua_settop(state, top);
    return answer;
}

} // namespace QOR
