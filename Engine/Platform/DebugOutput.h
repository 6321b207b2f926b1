#pragma once

namespace QOR::Platform {

// The developer's debug stream. On this platform it is standard error: the text goes there as
// UTF-8, whole, in one write, so that lines from two threads never interleave mid-record.
void WriteDebugOutput(const char* text);

// True while a debugger (any tracer) is attached to the process.
bool IsDebuggerAttached();

// Stops in the attached debugger; without one it does nothing, so the caller simply goes on.
void BreakIntoDebugger();

} // namespace QOR::Platform
