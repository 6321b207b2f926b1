#pragma once

#include "Records/CompiledCode.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace QOR {

class ByteCodeFile;

// The code a saved scene file may keep when this installation did not write it: the code the game's
// own content holds, that is a record of "bytecode.dat" (named by its offset, or the same bytes) or a
// piece of code of the scene's definition file (the same bytes once compiled, or the same source).
// The usual case is a handler saved as its definition gave it. A handler refused is replaced by the
// handler its object's definition gives for the event (DefinitionHandler). The definition is read
// only when a piece of code needs it.
class ForeignSaveCode : public SavedCodeCheck {
public:
    // `savePath`: the file being read, for the warnings; `definitionPath`: the scene's definition.
    ForeignSaveCode(std::string savePath, std::string definitionPath, const ByteCodeFile* byteCode);
    ~ForeignSaveCode() override;

    bool IsContentCode(const SavedCode& saved) override;
    // The code of the handler of `event` that the definition gives the object named `owner` (empty:
    // the record the file is of). False when the definition gives none.
    bool DefinitionHandler(std::string_view owner, std::string_view event, ScriptCode& code);

    const std::string& SavePath() const { return savePath_; }

private:
    struct Definition;
    Definition& Content();

    std::string savePath_;
    std::string definitionPath_;
    const ByteCodeFile* byteCode_;
    std::unique_ptr<Definition> definition_; // read at the first need
};

// The check of the file being read, when it is a ForeignSaveCode; null otherwise.
ForeignSaveCode* CurrentForeignSaveCode();

} // namespace QOR
