// Writes the script reference, docs/script-reference.md, from the engine's tables and their sources:
//     qor_script_reference <repository root>
#include "ScriptReference.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: qor_script_reference <repository root>\n");
        return 2;
    }
    const std::string root = arguments[1];
    std::string markdown;
    std::string error;
    if (!QOR::ScriptReference::MakeScriptReference(root, markdown, error)) {
        std::fprintf(stderr, "qor_script_reference: %s\n", error.c_str());
        return 1;
    }
    const std::string path = root + "/" + std::string(QOR::ScriptReference::kReferencePath);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << markdown;
    out.close();
    if (!out) {
        std::fprintf(stderr, "qor_script_reference: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("Wrote %s\n", path.c_str());
    return 0;
}
