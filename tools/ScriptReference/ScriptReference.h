#pragma once

#include <string>
#include <string_view>
#include <vector>

// The script reference: every function of the engine's script tables and every enumeration table,
// made from the tables themselves. Names and their order come from the tables the engine registers;
// each function's arguments, result and description come from the one-line comment its row carries
// in Engine/Scripting (a comment of the form "Name(arguments) -> result: what it does").

namespace QOR::ScriptReference {

// One row's comment, taken apart.
struct FunctionEntry {
    std::string name;
    std::string section;     // the "// --- section ---" line above it, if any
    std::string arguments;   // between the parentheses
    std::string result;      // after "->", empty when the function gives nothing
    std::string description; // after ": ", may be empty
};

// The commented rows of the table array `arrayName` in a source text, in their order. Fails (with
// `error` set) on a row without a comment naming it, or on a line of the array it does not read.
bool ReadTableRows(std::string_view source, std::string_view arrayName, std::vector<FunctionEntry>& rows,
    std::string& error);

// The comment above each entry of the enumeration tables' array, by table name, in source order.
struct EnumerationComment {
    std::string table;
    std::string comment;
};
bool ReadEnumerationComments(std::string_view source, std::vector<EnumerationComment>& comments,
    std::string& error);

// The whole reference as Markdown, read from the engine sources under `sourceRoot` (the
// repository's root). Fails when a table of the engine and its source disagree.
bool MakeScriptReference(const std::string& sourceRoot, std::string& markdown, std::string& error);

// Where the reference is kept, below the repository's root.
inline constexpr std::string_view kReferencePath = "docs/script-reference.md";

} // namespace QOR::ScriptReference
