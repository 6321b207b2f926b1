#pragma once

// The points where the reporting channels reach parts of the engine built on top of them. Each
// hook is process-wide, may be set or cleared (null) at any time, and is empty until its owner
// fills it; an empty hook is simply skipped. The message box's answer and parent-window hooks
// live with the box itself, in Platform/MessageBox.h.

struct lua_State;

namespace QOR {

// Prints the Lua call and value stacks of a script context. Runs under the log lock, so it may
// write further records through QOR::Log.
using LuaStackDumpHook = void (*)(lua_State* context);
// Hands a fatal error to the analytics module as (name "Error", text). Runs under the log lock.
using ErrorTrackingHook = void (*)(const char* name, const char* text);
// The graphics library's current error code, printed when the user chooses to debug.
using LastGraphicsErrorHook = unsigned (*)();

// Whether a debugger reads the debug stream; records are copied there only while one does. Null:
// the process's own tracer status. Tests set it to see the copies.
using DebuggerAttachedHook = bool (*)();

void SetLuaStackDumpHook(LuaStackDumpHook hook);
void SetErrorTrackingHook(ErrorTrackingHook hook);
void SetLastGraphicsErrorHook(LastGraphicsErrorHook hook);
void SetDebuggerAttachedHook(DebuggerAttachedHook hook);

// Cancel in a warning box turns warning boxes off for the rest of the run; warnings are still
// printed and logged.
bool WarningBoxesSuppressed();
// Turns warning boxes back on (a fresh start, and tests).
void EnableWarningBoxes();

} // namespace QOR
