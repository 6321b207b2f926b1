/*
 * Implements the outcome record. A new record has no success function and starts with the default
 * warning handler for failures. ReportSuccess and ReportFailure call whichever handler is set,
 * passing the record itself and a value of 0.
 */
#include "Social/ResultCallback.h"

#include "Foundation/Report/Report.h"

namespace QOR::Social {

ResultCallback::ResultCallback()
{
    // Taking the fields from MakeDefaultFailureHandler keeps this constructor and that function's
    // other callers on the same default.
    const HandlerWithContext defaults = MakeDefaultFailureHandler();
    failure = defaults.function;
    failureContext = defaults.context;
}

bool ResultCallback::ReportSuccess(int32_t code, const std::string& detail)
{
    // The function may replace the record's fields while it runs; the call goes to the one read here.
    ResultHandler function = success;
    if (function == nullptr)
        return false;
    function(successContext, *this, code, "Succeeded", detail, 0);
    return true;
}

bool ResultCallback::ReportFailure(int32_t code, const char* message, const std::string& detail)
{
    ResultHandler function = failure;
    if (function == nullptr)
        return false;
    // A null message becomes "", so a handler can always read it as a string.
    function(failureContext, *this, code, message != nullptr ? message : "", detail, 0);
    return true;
}

void DefaultFailureHandler(void*, ResultCallback&, int32_t code, const char* message, const std::string& detail,
    uint64_t value)
{
    // %llu expects unsigned long long, hence the cast of the uint64_t value.
    ReportWarning("Social API failure: %s (code %i) (`%s`, %llu)", message != nullptr ? message : "", code,
        detail.c_str(), static_cast<unsigned long long>(value));
}

HandlerWithContext MakeDefaultFailureHandler()
{
    return HandlerWithContext{&DefaultFailureHandler, nullptr};
}

void IgnoreResult(void*, ResultCallback&, int32_t, const char*, const std::string&, uint64_t) {}

} // namespace QOR::Social
