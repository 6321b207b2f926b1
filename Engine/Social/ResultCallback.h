#pragma once

#include <cstdint>
#include <string>

namespace QOR::Social {

struct ResultCallback;

// Receives an outcome: (context, the reporting record, result code, message, detail text, value).
using ResultHandler = void (*)(void* context, ResultCallback& record, int32_t code, const char* message,
    const std::string& detail, uint64_t value);

// How a back end or module reports the outcome of an operation, now or later. Its owner installs
// its own functions by assigning the fields; a record is copied field by field.
struct ResultCallback {
    ResultHandler success = nullptr;
    void* successContext = nullptr;
    ResultHandler failure;
    void* failureContext = nullptr;

    ResultCallback();

    // Calls the success function with the message "Succeeded"; false when there is none.
    bool ReportSuccess(int32_t code, const std::string& detail);
    // Calls the failure function; false when there is none.
    bool ReportFailure(int32_t code, const char* message, const std::string& detail);
};

struct HandlerWithContext {
    ResultHandler function;
    void* context;
};

// Warns "Social API failure: ..." with the message, code, detail and value.
void DefaultFailureHandler(void* context, ResultCallback& record, int32_t code, const char* message,
    const std::string& detail, uint64_t value);
// {DefaultFailureHandler, null}: what every record's failure side starts with.
HandlerWithContext MakeDefaultFailureHandler();
// A success function that does nothing, for owners that want to hear no outcome but still have one.
void IgnoreResult(void* context, ResultCallback& record, int32_t code, const char* message, const std::string& detail,
    uint64_t value);

} // namespace QOR::Social
