#include "Foundation/Report/Report.h"

#include "Foundation/Report/DebugConsole.h"
#include "Foundation/Report/ReportHooks.h"
#include "Foundation/Text/Strings.h"
#include "Platform/DebugOutput.h"
#include "Platform/MessageBox.h"

#include <lua.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <mutex>
#include <thread>
#include <string_view>

namespace QOR {

thread_local lua_State* CurrentLuaContext = nullptr;

namespace {

const char kDebugQuestion[] = "\n\nCheck output window for more details. Would you like to debug?";
// Time-stamped names tried before the log is given up: far more instances than could start in one second.
constexpr unsigned kMaxLogNameCounter = 1000;

// Serialises whole records, the boxes included. Re-entrant: a report's own hooks (the Lua stack
// dump, the analytics back end) write further records while it is held. Never destroyed, so a
// thread that still reports while the process winds down never touches a dead lock.
std::recursive_mutex& LogLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

struct LogState {
    std::FILE* file = nullptr;            // guarded by LogLock()
    std::string fileName;                 // guarded by LogLock()
    bool warningBoxesSuppressed = false;  // guarded by LogLock()
};

// Outlives static destruction for the same reason as the lock.
LogState& State()
{
    static auto* state = new LogState;
    return *state;
}

// A report's box is shown while the report holds the log, and the player may never answer it. The
// quit watch, ending the process meanwhile, takes the log over from the box's thread through this
// state instead of the lock (CloseLogBeforeTheEnd).
enum BoxState : int { kNoBox, kInBox, kInErrorBox, kLogTakenOver };
std::atomic<int> boxHoldingTheLog{kNoBox};

std::atomic<LuaStackDumpHook> luaStackDumpHook{nullptr};
std::atomic<ErrorTrackingHook> errorTrackingHook{nullptr};
std::atomic<LastGraphicsErrorHook> lastGraphicsErrorHook{nullptr};

void WriteOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// A log file that refuses a write (a full disk) is given up: the records go on reaching standard
// output, and one line on standard error says why the file ends where it does. It keeps its
// time-stamped name, as after a crash.
void GiveUpLogFile(int error)
{
    LogState& state = State();
    std::fprintf(stderr, "The log file {%s} could not be written (%s); records go to standard output only\n",
        state.fileName.c_str(), std::strerror(error != 0 ? error : EIO));
    std::fflush(stderr);
    std::fclose(state.file);
    state.file = nullptr;
    state.fileName.clear();
}

void WriteLogFile(std::string_view text)
{
    std::FILE* file = State().file;
    if (file == nullptr || text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size())
        GiveUpLogFile(errno);
}

void FlushLogFile()
{
    std::FILE* file = State().file;
    if (file == nullptr)
        return;
    errno = 0;
    if (std::fflush(file) != 0)
        GiveUpLogFile(errno);
}

// A "]]>" inside the text would end the CDATA section early and leave the log unreadable as
// XML; it is split across two sections, which readers join back into the same text.
void WriteCData(std::string_view text)
{
    WriteLogFile("<content><![CDATA[");
    size_t start = 0;
    for (size_t end = text.find("]]>"); end != std::string_view::npos; end = text.find("]]>", start)) {
        WriteLogFile(text.substr(start, end + 2 - start));
        WriteLogFile("]]><![CDATA[");
        start = end + 2;
    }
    WriteLogFile(text.substr(start));
    WriteLogFile("]]></content>\n");
}

// Error and warning records are flushed at once: a fatal error ends the process without
// running the C library's exit handlers, and its record must still reach the file.
void WriteLogRecord(const char* tag, std::string_view text)
{
    if (State().file == nullptr)
        return;
    WriteLogFile("<");
    WriteLogFile(tag);
    WriteLogFile(">\n");
    WriteCData(text);
    WriteLogFile("</");
    WriteLogFile(tag);
    WriteLogFile(">\n");
    FlushLogFile();
}

// Whether records are copied to the debug stream: only while a debugger reads it. Looking costs a
// read of the process's status, so plain records go by the answer found at the last report that
// looked (a warning, an error, the log's opening, a frame's end at most once a second).
std::atomic<bool> debuggerAttached{false};
std::atomic<DebuggerAttachedHook> debuggerAttachedHook{nullptr};

bool LookForDebugger()
{
    DebuggerAttachedHook hook = debuggerAttachedHook.load();
    const bool attached = hook != nullptr ? hook() : Platform::IsDebuggerAttached();
    debuggerAttached.store(attached, std::memory_order_relaxed);
    return attached;
}

// The end of every frame flushes the log, but a debugger is attached or left rarely: the flush looks at
// most once a second, so that a frame does not pay a read of the process's status each time.
constexpr std::chrono::steady_clock::duration kFrameDebuggerLookInterval = std::chrono::seconds(1);
std::atomic<bool> frameLookedYet{false};
std::atomic<std::chrono::steady_clock::rep> lastFrameLook{0}; // steady-clock ticks of the last look by a flush

void LookForDebuggerNowAndThen()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = lastFrameLook.load(std::memory_order_relaxed);
    if (frameLookedYet.load(std::memory_order_relaxed) && now - last < kFrameDebuggerLookInterval.count())
        return;
    // Two threads flushing at once: one of them looks.
    if (!lastFrameLook.compare_exchange_strong(last, now, std::memory_order_relaxed))
        return;
    frameLookedYet.store(true, std::memory_order_relaxed);
    LookForDebugger();
}

// The debug stream is a console here, so each text ends its own line there.
void SendToDebugger(const std::string& text)
{
    if (!debuggerAttached.load(std::memory_order_relaxed))
        return;
    if (text.empty())
        return;
    if (text.back() == '\n') {
        Platform::WriteDebugOutput(text.c_str());
        return;
    }
    std::string line;
    line.reserve(text.size() + 1);
    line += text;
    line += '\n';
    Platform::WriteDebugOutput(line.c_str());
}

// Shows a report's box while the report holds the log lock; everything before it is written and
// flushed. Should the quit watch take the log over meanwhile, the process is about to end and this
// thread touches nothing of the log again.
int ShowBoxHoldingTheLog(const char* text, const char* caption, int icon, int buttons)
{
    const int state = icon == kIconError ? kInErrorBox : kInBox;
    boxHoldingTheLog.store(state);
    const int answer = ShowMessageBox(text, caption, icon, buttons);
    int expected = state;
    if (!boxHoldingTheLog.compare_exchange_strong(expected, kNoBox)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return answer;
}

void DumpLuaStacks(lua_State* context)
{
    if (context == nullptr)
        return;
    if (LuaStackDumpHook dump = luaStackDumpHook.load())
        dump(context);
}

void PrintLastErrors(int systemError)
{
    LastGraphicsErrorHook graphicsError = lastGraphicsErrorHook.load();
    std::printf("Last OpenGL Error: %x\n", graphicsError != nullptr ? graphicsError() : 0u);
    std::printf("Last System Error: %u\n", static_cast<unsigned>(systemError));
    std::fflush(stdout);
}

void ReportErrorV(lua_State* context, const char* format, va_list args)
{
    LookForDebugger();
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    WriteOut("[[ERROR]]\n");
    DumpLuaStacks(context);
    std::string text = FormatStringV(format, args);
    WriteLogRecord("error", text);
    WriteOut(text);
    WriteOut("\n[[END ERROR]]\n");
    std::fflush(stdout);
    SendToDebugger(text);
    if (ErrorTrackingHook track = errorTrackingHook.load())
        track("Error", text.c_str());

    std::string boxText = "Error: " + text + kDebugQuestion;
    int answer = ShowBoxHoldingTheLog(boxText.c_str(), "QOR Error", kIconError, kButtonsYesNo);
    if (answer == kAnswerYes) {
        PrintLastErrors(errno);
        Platform::BreakIntoDebugger();
        return;
    }
    WriteOut("[[EXIT]]\n");
    std::fflush(stdout);
    // No save and no log close: the time-stamped log stays as the record of the failed run.
    std::_Exit(3);
}

void ReportWarningV(lua_State* context, int systemError, const char* format, va_list args)
{
    LookForDebugger();
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    DumpLuaStacks(context);
    std::string text = FormatStringV(format, args);
    WriteOut("[[WARNING]]\n");
    WriteOut(text);
    WriteOut("\n[[END WARNING]]\n");
    std::fflush(stdout);
    WriteLogRecord("warning", text);
    SendToDebugger(text);

    LogState& state = State();
    if (state.warningBoxesSuppressed)
        return;
    std::string boxText = text + kDebugQuestion;
    int answer = ShowBoxHoldingTheLog(boxText.c_str(), "QOR Warning", kIconWarning, kButtonsYesNoCancel);
    if (answer == kAnswerYes) {
        PrintLastErrors(systemError);
        Platform::BreakIntoDebugger();
    } else if (answer == kAnswerCancel) {
        state.warningBoxesSuppressed = true;
    }
}

// The caller's errno survives a warning, which may itself touch files and the desktop.
class ErrnoKeeper {
public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    int Saved() const { return saved_; }

private:
    int saved_;
};

} // namespace

void SetLuaStackDumpHook(LuaStackDumpHook hook)
{
    luaStackDumpHook.store(hook);
}

void SetErrorTrackingHook(ErrorTrackingHook hook)
{
    errorTrackingHook.store(hook);
}

void SetLastGraphicsErrorHook(LastGraphicsErrorHook hook)
{
    lastGraphicsErrorHook.store(hook);
}

bool WarningBoxesSuppressed()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    return State().warningBoxesSuppressed;
}

void EnableWarningBoxes()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    State().warningBoxesSuppressed = false;
}

void ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportErrorV(CurrentLuaContext, format, args);
    va_end(args);
}

void ReportScriptError(lua_State* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportErrorV(context, format, args);
    va_end(args);
}

void ReportWarning(const char* format, ...)
{
    ErrnoKeeper systemError;
    va_list args;
    va_start(args, format);
    ReportWarningV(CurrentLuaContext, systemError.Saved(), format, args);
    va_end(args);
}

void ReportScriptWarning(lua_State* context, const char* format, ...)
{
    ErrnoKeeper systemError;
    va_list args;
    va_start(args, format);
    ReportWarningV(context, systemError.Saved(), format, args);
    va_end(args);
}

void WarnArgumentType(lua_State* context, int argumentIndex, const char* wantedTypeName)
{
    const char* typeName = "no value";
    std::string valueText = "(null)";
    // Only indexes that name a slot of the stack are read: Lua leaves an index beyond the stack's
    // room undefined, so "no value" is decided here for any index past the top, either way.
    const int top = context != nullptr ? lua_gettop(context) : 0;
    const bool readable = argumentIndex != 0 && argumentIndex >= -top && argumentIndex <= top;
    if (readable) {
        int type = lua_type(context, argumentIndex);
        typeName = lua_typename(context, type);
        if (type == LUA_TSTRING) {
            valueText = lua_tostring(context, argumentIndex);
        } else if (type == LUA_TNUMBER && lua_checkstack(context, 1)) {
            // Lua's conversion turns the slot it converts into a string; a copy takes it instead,
            // so the argument stays the number the caller passed.
            lua_pushvalue(context, argumentIndex);
            if (const char* text = lua_tostring(context, -1))
                valueText = text;
            lua_pop(context, 1);
        }
    }
    ReportScriptWarning(context, "Warning! Argument %i has type %s (value `%s`) (wanted type `%s`)\n", argumentIndex,
        typeName, valueText.c_str(), wantedTypeName != nullptr ? wantedTypeName : "");
}

void ReportInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    LookForDebugger();
    SendToDebugger(text);
    ShowMessageBox(text.c_str(), "Info", kIconInformation, kButtonsOk);
}

bool AskQuestion(int icon, int buttons, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return ShowMessageBox(text.c_str(), "Question", icon, buttons) == kAnswerYes;
}

void Log(const char* format, ...)
{
    // One record: "<log>" + text + "</log>" for the file, the text alone for standard output, built
    // in a buffer that each thread keeps, so that a record allocates nothing once it has grown.
    thread_local std::string record;
    record.assign("<log>");
    va_list args;
    va_start(args, format);
    AppendFormatV(record, format, args);
    va_end(args);
    record.append("</log>");
    const std::string_view text(record.data() + 5, record.size() - 11);

    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // Raw text: a record may carry markup of its own. Information records stay in the streams'
    // buffers until the end of the frame (FlushLog), the next warning or error, or the exit.
    WriteLogFile(record);
    WriteOut(text);
    if (debuggerAttached.load(std::memory_order_relaxed))
        SendToDebugger(std::string(text));
}

void FlushLog()
{
    LookForDebuggerNowAndThen();
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    std::fflush(stdout);
    FlushLogFile();
}

void SetDebuggerAttachedHook(DebuggerAttachedHook hook)
{
    debuggerAttachedHook.store(hook);
    LookForDebugger();
}

int ShowMessageBox(const char* text, const char* caption, int icon, int buttons)
{
    return Platform::ShowMessageBox(text, caption, icon, buttons);
}

std::string LogFileName(const std::tm& local, unsigned counter)
{
    std::string name = FormatString("log-%u-%.2u-%.2u-%.2u.%.2u.%.2u", static_cast<unsigned>(local.tm_year + 1900),
        static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
        static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
    if (counter > 0)
        name += FormatString("-%u", counter);
    return name + ".xml";
}

void OpenLog()
{
    LookForDebugger();
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    LogState& state = State();
    if (state.file == nullptr) {
        std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        // Never an existing file: a restart within the same second would otherwise wipe the log of
        // the run that just crashed, and two instances started together would share one file.
        for (unsigned counter = 0; counter < kMaxLogNameCounter && state.file == nullptr; ++counter) {
            state.fileName = LogFileName(local, counter);
            state.file = std::fopen(state.fileName.c_str(), "wx");
            if (state.file == nullptr && errno != EEXIST)
                break;
        }
        if (state.file != nullptr) {
            WriteLogFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<log>\n");
            FlushLogFile();
        } else {
            state.fileName.clear();
        }
    }
    OpenDebugConsole();
}

namespace {

// With the log lock held, or the log taken over from a box's thread.
void CloseLogFile()
{
    LogState& state = State();
    if (state.file == nullptr)
        return;
    WriteLogFile("</log>\n");
    FlushLogFile();
    if (state.file == nullptr)
        return; // given up: the stamped file stays as the record of what was written
    std::fclose(state.file);
    state.file = nullptr;
    // rename replaces the previous run's "log.xml" in one step.
    std::rename(state.fileName.c_str(), "log.xml");
    state.fileName.clear();
}

} // namespace

void CloseLog()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    CloseDebugConsole();
    CloseLogFile();
}

bool CloseLogBeforeTheEnd(unsigned waitMs)
{
    std::recursive_mutex& lock = LogLock();
    for (unsigned waited = 0;; waited += 5) {
        if (lock.try_lock()) {
            CloseLogFile();
            lock.unlock();
            return true;
        }
        int inBox = kInBox;
        if (boxHoldingTheLog.compare_exchange_strong(inBox, kLogTakenOver)) {
            CloseLogFile();
            return true;
        }
        int inErrorBox = kInErrorBox;
        if (boxHoldingTheLog.compare_exchange_strong(inErrorBox, kLogTakenOver))
            return true;
        if (waited >= waitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string CurrentLogFileName()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    return State().fileName;
}

} // namespace QOR
