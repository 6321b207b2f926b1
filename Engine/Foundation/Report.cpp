/*
 * Reports to standard output only. An error prints its marked text and ends the process with code
 * 3; a warning prints its marked text and returns. Info, questions and message boxes do nothing
 * except return fixed answers, and the log functions either print or are empty.
 */
#include "Foundation/Report.h"

#include "Foundation/Strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace QOR {

lua_State* CurrentLuaContext = nullptr;

void ReportError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    std::fputs("[[ERROR]]\n", stdout);
    std::fputs(text.c_str(), stdout);
    std::fputs("\n[[END ERROR]]\n[[EXIT]]\n", stdout);
    std::fflush(stdout);
    // _Exit skips exit handlers and flushing, which is why stdout is flushed just before.
    std::_Exit(3);
}

void ReportScriptError(lua_State*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    // The text goes through "%s", so a percent sign inside it is not read as a format directive
    // again.
    ReportError("%s", text.c_str());
}

void ReportWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    std::printf("[[WARNING]]\n%s\n[[END WARNING]]\n", text.c_str());
}

void ReportScriptWarning(lua_State*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    ReportWarning("%s", text.c_str());
}

void WarnArgumentType(lua_State*, int argumentIndex, const char* wantedTypeName)
{
    // The type and the value always print as "?", because the Lua state is not read.
    ReportWarning("Warning! Argument %i has type %s (value `%s`) (wanted type `%s`)\n", argumentIndex, "?", "?",
        wantedTypeName);
}

void ReportInfo(const char*, ...) {}

bool AskQuestion(int, int, const char*, ...)
{
    return false;
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

int ShowMessageBox(const char*, const char*, int, int)
{
    return kAnswerNo;
}

void OpenLog() {}
void CloseLog() {}

} // namespace QOR
