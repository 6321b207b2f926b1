#pragma once

#include <ctime>
#include <string>

// The reporting module: fatal errors, warnings, information boxes, questions and plain records, sent
// to standard output, the XML log, the debugger stream and a message box, plus the debug console.
// Any thread may report (the loader thread does); the log lock serialises whole records, boxes
// included. The debug console is read on the main thread only.

struct lua_State;

namespace QOR {

// Message-box icons and buttons, and its answers.
enum MessageBoxIcon : int { kIconError = 16, kIconWarning = 32, kIconInformation = 64 };
enum MessageBoxButtons : int { kButtonsOk = 0, kButtonsOkCancel = 1, kButtonsYesNo = 2, kButtonsYesNoCancel = 3 };
enum MessageBoxAnswer : int { kAnswerOk = 0, kAnswerYes = 1, kAnswerNo = 2, kAnswerCancel = 3, kAnswerOther = -1 };

// Fatal error: returns only when the user chooses to debug.
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportScriptError(lua_State* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Warning: the caller always goes on.
void ReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportScriptWarning(lua_State* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WarnArgumentType(lua_State* context, int argumentIndex, const char* wantedTypeName);
void ReportInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool AskQuestion(int icon, int buttons, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A plain record. It reaches standard output and the log file through their buffers, which FlushLog
// empties once per frame, and any warning, error or the log's closing before that.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empties the buffers of standard output and the log file; the end of every frame calls it. Looks
// whether a debugger reads the debug stream at most once a second.
void FlushLog();

// Progress lines for developers ("Loaded image {%s}" and the like). Compiled to nothing unless the
// build defines QOR_DEBUG_TRACE, in which case the lines go to the log channel.
#ifdef QOR_DEBUG_TRACE
constexpr bool kDebugTraceCompiled = true;
#define QOR_TRACE(...) ::QOR::Log(__VA_ARGS__)
#else
constexpr bool kDebugTraceCompiled = false;
#define QOR_TRACE(...) ((void)0)
#endif

int ShowMessageBox(const char* text, const char* caption, int icon, int buttons);

// The XML log "log-<date>.<time>.xml" in the working directory ("log-<date>.<time>-<n>.xml" when
// that name is taken: an existing file is never overwritten); closing it renames it "log.xml".
// Opening also opens the debug console; closing closes it. A file that cannot be written (a full
// disk) is given up with one line on standard error; the records still reach standard output.
void OpenLog();
void CloseLog();
// The last words of a process about to end from another thread than the one that may be stuck (the
// quit watch's): closes the log file, leaving the debug console and the rest to the process's end.
// It never waits for ever: when the log stays busy for `waitMs`, the log is left as it is. A thread
// that waits for the player in a box of a report (which holds the log) does not keep it busy: the
// log, already written up to the box, is closed under it, and that thread never touches it again
// (an error's log is left as it is, the record of a failed run). Whether the log was closed.
bool CloseLogBeforeTheEnd(unsigned waitMs);
// The log file's name for a local time and a counter (0: none).
std::string LogFileName(const std::tm& local, unsigned counter);
// The time-stamped name of the open log file; empty while none is open.
std::string CurrentLogFileName();

// The Lua state of the script call in progress on this thread; the channels print its stacks
// before a report. Per thread, so that a report from a worker never walks the stack of a state
// the main thread is running.
extern thread_local lua_State* CurrentLuaContext;

} // namespace QOR
