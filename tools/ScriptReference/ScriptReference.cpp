#include "ScriptReference.h"

#include "Scripting/AchievementFunctions.h"
#include "Scripting/Enumerations.h"
#include "Scripting/GameFunctions.h"
#include "Scripting/ObjectFunctions.h"
#include "Scripting/SceneFunctions.h"
#include "Scripting/ScriptableFunctions.h"
#include "Scripting/TaskListFunctions.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace QOR::ScriptReference {
namespace {

// The script tables in the order a reader meets them: the base table first.
struct TableSource {
    const char* name;
    const luaL_Reg* rows;
    const char* file; // below Engine/Scripting, without ".cpp" or ".h"
    const char* array;
};
const TableSource kTables[] = {
    {"Scriptable", Scripting::kScriptableFunctions, "ScriptableFunctions", "kScriptableFunctions"},
    {"Scene", Scripting::kSceneFunctions, "SceneFunctions", "kSceneFunctions"},
    {"Object", Scripting::kObjectFunctions, "ObjectFunctions", "kObjectFunctions"},
    {"Game", Scripting::kGameFunctions, "GameFunctions", "kGameFunctions"},
    {"TaskList", Scripting::kTaskListFunctions, "TaskListFunctions", "kTaskListFunctions"},
    {"Achievement", Scripting::kAchievementFunctions, "AchievementFunctions", "kAchievementFunctions"},
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The text of a "// ..." line, or nothing when the line is no comment.
bool CommentText(std::string_view line, std::string_view& text)
{
    if (!line.starts_with("//"))
        return false;
    text = Trim(line.substr(2));
    return true;
}

// The name between the first pair of quotes of a row line.
std::string QuotedName(std::string_view line)
{
    const size_t open = line.find('"');
    const size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(line.substr(open + 1, close - open - 1));
}

// Splits "Name(arguments) -> result: description" for the row `name`.
bool ParseComment(const std::string& name, std::string_view comment, FunctionEntry& entry, std::string& error)
{
    if (!comment.starts_with(name + "(")) {
        error = "the comment of row `" + name + "` does not begin with `" + name + "(`: `" + std::string(comment) + "`";
        return false;
    }
    size_t at = name.size() + 1;
    int depth = 1;
    const size_t argumentsStart = at;
    for (; at < comment.size() && depth > 0; ++at) {
        if (comment[at] == '(')
            ++depth;
        else if (comment[at] == ')')
            --depth;
    }
    if (depth != 0) {
        error = "the comment of row `" + name + "` does not close its argument list";
        return false;
    }
    entry.name = name;
    entry.arguments = std::string(comment.substr(argumentsStart, at - 1 - argumentsStart));
    std::string_view rest = comment.substr(at);
    if (rest.starts_with(" -> ")) {
        rest.remove_prefix(4);
        const size_t colon = rest.find(": ");
        entry.result = std::string(Trim(rest.substr(0, colon)));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (rest.starts_with(": ")) {
        entry.description = std::string(Trim(rest.substr(2)));
    } else if (!Trim(rest).empty()) {
        error = "the comment of row `" + name + "` has text after its arguments that is neither `-> result` nor "
            "`: description`: `" + std::string(rest) + "`";
        return false;
    }
    return true;
}

// A comment as scripts' authors read it: the sentences that speak of the C++ side ("Written by hand,
// since ...", "Ended by a row with a null name.") are left out.
std::string ForScripts(std::string_view text)
{
    std::string kept;
    while (!text.empty()) {
        size_t end = text.find(". ");
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view sentence = Trim(text.substr(0, end));
        text.remove_prefix(std::min(text.size(), end + 1));
        if (sentence.starts_with("Written by hand") || sentence.starts_with("Ended by"))
            continue;
        kept += (kept.empty() ? "" : " ") + std::string(sentence);
    }
    return kept;
}

// Markdown table cells: a "|" would end the cell.
std::string Cell(std::string_view text)
{
    std::string cell;
    for (char c : text) {
        if (c == '|')
            cell += "\\|";
        else
            cell += c;
    }
    return cell;
}

bool ReadFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The comment above the table's declaration in its header, joined into one paragraph.
std::string HeaderComment(std::string_view header, std::string_view array)
{
    std::string comment;
    std::vector<std::string_view> pending;
    for (std::string_view line : Lines(header)) {
        std::string_view text;
        const std::string_view trimmed = Trim(line);
        if (CommentText(trimmed, text)) {
            pending.push_back(text);
            continue;
        }
        if (trimmed.find(array) != std::string_view::npos) {
            for (std::string_view part : pending)
                comment += (comment.empty() ? "" : " ") + std::string(part);
            return comment;
        }
        pending.clear();
    }
    return comment;
}

} // namespace

bool ReadTableRows(std::string_view source, std::string_view arrayName, std::vector<FunctionEntry>& rows,
    std::string& error)
{
    rows.clear();
    const std::string opening = "const luaL_Reg " + std::string(arrayName) + "[] = {";
    bool inside = false;
    std::string section;
    std::string comment;
    for (std::string_view line : Lines(source)) {
        const std::string_view trimmed = Trim(line);
        if (!inside) {
            inside = trimmed == opening;
            continue;
        }
        std::string_view text;
        if (trimmed == "};")
            return true;
        if (trimmed == "kEndOfTable,") {
            comment.clear();
            continue;
        }
        if (CommentText(trimmed, text)) {
            if (text.starts_with("---")) {
                std::string_view title = text;
                while (!title.empty() && (title.front() == '-' || title.front() == ' '))
                    title.remove_prefix(1);
                while (!title.empty() && (title.back() == '-' || title.back() == ' '))
                    title.remove_suffix(1);
                section = std::string(title);
                comment.clear();
            } else {
                comment += (comment.empty() ? "" : " ") + std::string(text);
            }
            continue;
        }
        if (trimmed.empty()) {
            comment.clear();
            continue;
        }
        if (trimmed.find("Row<\"") != std::string_view::npos || trimmed.starts_with("{\"")) {
            const std::string name = QuotedName(trimmed);
            FunctionEntry entry;
            if (!ParseComment(name, comment, entry, error))
                return false;
            entry.section = section;
            rows.push_back(std::move(entry));
            comment.clear();
            continue;
        }
        error = "a line of " + std::string(arrayName) + " that is no row, comment or end: `" + std::string(trimmed) + "`";
        return false;
    }
    error = inside ? std::string(arrayName) + " has no end" : "no array " + std::string(arrayName) + " was found";
    return false;
}

bool ReadEnumerationComments(std::string_view source, std::vector<EnumerationComment>& comments, std::string& error)
{
    comments.clear();
    std::string comment;
    // The array's entries each begin on a line of their own, indented once, with `{"Name",` after
    // their comment; the lines of their values are indented further.
    for (std::string_view line : Lines(source)) {
        const std::string_view trimmed = Trim(line);
        std::string_view text;
        if (CommentText(trimmed, text)) {
            comment += (comment.empty() ? "" : " ") + std::string(text);
            continue;
        }
        if (line.starts_with("    {\"")) {
            const std::string name = QuotedName(trimmed);
            for (const Lua::EnumTable& table : Lua::EnumerationTables()) {
                if (name == table.name) {
                    if (comment.empty()) {
                        error = "the enumeration table `" + name + "` has no comment";
                        return false;
                    }
                    comments.push_back({name, comment});
                }
            }
        }
        comment.clear();
    }
    return true;
}

bool MakeScriptReference(const std::string& sourceRoot, std::string& markdown, std::string& error)
{
    std::ostringstream out;
    out << "# Script reference\n"
           "\n"
           "<!-- Made by the tool qor_script_reference from the engine's function and enumeration tables\n"
           "     (Engine/Scripting/*Functions.cpp, Enumerations.cpp); do not edit it by hand. After a change\n"
           "     to a table, run `cmake --build <build folder> --target script_reference`. -->\n"
           "\n"
           "Every function of the engine's script tables and every enumeration table, as the engine gives\n"
           "them to scripts. Each function takes the object it works on as its first argument: a scene or\n"
           "object as the light userdata the engine hands out, or its path as a string (\"/Locations/Garden/bell\");\n"
           "for the Game, the table `Game` itself, so `Game:PlaySound(\"bell\", -1, false)` is\n"
           "`Game.PlaySound(Game, \"bell\", -1, false)`. The Scriptable functions work on any object, scene\n"
           "or the Game; Scene functions on scenes and the Game; Object functions on objects.\n"
           "\n"
           "A wrong number of arguments or an argument of the wrong type is a warning, and the function\n"
           "then does nothing or works with a neutral value; an object that does not exist is a fatal error.\n"
           "See the [guide for game authors](authoring-guide.md) for how scripts, scene files and events fit\n"
           "together.\n"
           "\n";
    out << "Tables:";
    for (const TableSource& table : kTables) {
        std::string anchor = table.name;
        for (char& c : anchor)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        out << " [" << table.name << "](#" << anchor << ")";
    }
    out << ", [enumerations](#enumerations).\n";

    for (const TableSource& table : kTables) {
        const std::string folder = sourceRoot + "/Engine/Scripting/";
        std::string source;
        std::string header;
        if (!ReadFile(folder + table.file + ".cpp", source, error) || !ReadFile(folder + table.file + ".h", header, error))
            return false;
        std::vector<FunctionEntry> rows;
        if (!ReadTableRows(source, table.array, rows, error))
            return false;
        // The engine's own table decides what there is: a row the reading missed, or one it made up,
        // must not pass unnoticed.
        size_t index = 0;
        for (const luaL_Reg* row = table.rows; row->name != nullptr; ++row, ++index) {
            if (index >= rows.size() || rows[index].name != row->name) {
                error = std::string("the table ") + table.name + " has the function `" + row->name + "` at " +
                    std::to_string(index + 1) + ", its source " +
                    (index < rows.size() ? "`" + rows[index].name + "`" : std::string("nothing"));
                return false;
            }
        }
        if (index != rows.size()) {
            error = std::string("the source of the table ") + table.name + " has more rows than the table";
            return false;
        }

        out << "\n## " << table.name << "\n\n" << ForScripts(HeaderComment(header, table.array)) << "\n";
        std::string section = "\x01";
        for (const FunctionEntry& entry : rows) {
            if (entry.section != section) {
                section = entry.section;
                if (!section.empty()) {
                    std::string title = section;
                    title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
                    out << "\n### " << title << "\n";
                }
                out << "\n| function | arguments | result | what it does |\n|---|---|---|---|\n";
            }
            out << "| `" << entry.name << "` | " << Cell(entry.arguments) << " | " << Cell(entry.result) << " | "
                << Cell(ForScripts(entry.description)) << " |\n";
        }
    }

    std::string enumerations;
    if (!ReadFile(sourceRoot + "/Engine/Scripting/Enumerations.cpp", enumerations, error))
        return false;
    std::vector<EnumerationComment> comments;
    if (!ReadEnumerationComments(enumerations, comments, error))
        return false;
    out << "\n## Enumerations\n\n"
           "Global tables of named numbers: scripts name the engine's values through them, for example\n"
           "`Scene.SetPaused(scene, PauseType.PauseSelf)`. Values may repeat within a table.\n";
    for (const Lua::EnumTable& table : Lua::EnumerationTables()) {
        std::string comment;
        for (const EnumerationComment& found : comments)
            if (found.table == table.name)
                comment = found.comment;
        if (comment.empty()) {
            error = std::string("the enumeration table `") + table.name + "` has no comment in its source";
            return false;
        }
        out << "\n### " << table.name << "\n\n" << comment << ".\n\n";
        std::string values;
        for (const Lua::EnumValue& value : table.values)
            values += (values.empty() ? "" : ", ") + std::string("`") + value.name + "` " + std::to_string(value.value);
        out << values << "\n";
    }
    markdown = out.str();
    return true;
}

} // namespace QOR::ScriptReference
