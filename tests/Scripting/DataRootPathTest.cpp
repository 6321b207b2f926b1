#include "Scripting/DataRootPath.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

TEST(DataRootPath, OnlyPathsThatStayBelowTheRootPass)
{
    struct Case {
        const char* path;
        const char* root;
        const char* working;
        bool below;
    };
    const Case cases[] = {
        {"data/credits.txt", "data/", "/game", true},
        {"./data/texts/../credits.txt", "data/", "/game", true},
        {"data/credits.txt", "/game/data", "/game", true},
        {"data/credits.txt", "data/", "", true},
        {"credits.txt", "", "/game", true},
        // Leaving the root, or never entering it.
        {"data/../secret.txt", "data/", "/game", false},
        {"data/texts/../../secret.txt", "data/", "/game", false},
        {"../game/data/credits.txt", "data/", "/game", true},
        {"../other/data/credits.txt", "data/", "/game", false},
        {"../../etc/passwd", "data/", "", false},
        {"database.txt", "data", "/game", false},
        {"data", "data/", "/game", false},
        {"data/", "data/", "/game", false},
        {"/etc/passwd", "data/", "/game", false},
        {"/game/data/credits.txt", "data/", "/game", false},
        {"", "data/", "/game", false},
        {"..", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " under " + c.root + " from " + c.working);
        EXPECT_EQ(Scripting::IsBelowDataRoot(c.path, c.root, c.working), c.below);
    }
}

// The per-user folder is absolute: paths into it come absolute, or relative from the working folder.
TEST(DataRootPath, IsBelowFolderTakesAbsolutePathsToo)
{
    struct Case {
        const char* path;
        const char* folder;
        bool below;
    };
    const Case cases[] = {
        {"/home/p/.local/share/Saves/shot.png", "/home/p/.local/share/Saves/", true},
        {"/home/p/.local/share/Saves/../Saves/shot.png", "/home/p/.local/share/Saves", true},
        {"/home/p/.local/share/Saves/../secret", "/home/p/.local/share/Saves/", false},
        {"/home/p/.local/share/SavesX/shot.png", "/home/p/.local/share/Saves", false},
        {"/home/p/.local/share/Saves/", "/home/p/.local/share/Saves/", false},
        {"../p/.local/share/Saves/shot.png", "/home/p/.local/share/Saves/", true},
        {"/etc/passwd", "", false},
        {"data/x.png", "data/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " under " + c.folder);
        EXPECT_EQ(Scripting::IsBelowFolder(c.path, c.folder, "/home/game"), c.below);
    }
}

} // namespace
} // namespace QOR
