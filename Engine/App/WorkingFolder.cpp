#include "App/WorkingFolder.h"

namespace QOR {

const std::vector<RequiredFile>& RequiredWorkingFolderFiles()
{
    static const std::vector<RequiredFile> files = [] {
        std::vector<RequiredFile> list = {
            {"data/config.lua",
                "the game's configuration: the table Config, whose cvGameName names the window and the save "
                "folder and whose cvShortGameName names the data root"},
            {"data/global.lua",
                "the first script: it makes the tables Scriptable, Scene, Object, Game, TaskList and Achievement "
                "and the function CreateMeta"},
            {"data/socials.lua", "the social back ends: the table SocialModules (SocialModules = { Win32 = {} } for none)"},
            {"data/loading.png", "the loading screen's picture"},
            {"data/white.jpg", "the veil the pause overlay lays over the game"},
            {"data/ps_bg.png", "the pause overlay's background"},
        };
        const char* const buttons[] = {"main menu", "options", "resume"};
        const char* const states[] = {"normal", "under the mouse"};
        for (int button = 0; button < 3; ++button)
            for (int state = 0; state < 2; ++state)
                list.push_back({"data/ps_button" + std::to_string(button) + std::to_string(state) + ".png",
                    std::string("the pause overlay's ") + buttons[button] + " button, " + states[state]});
        return list;
    }();
    return files;
}

std::vector<RequiredFile> MissingWorkingFolderFiles(bool (*exists)(const std::string& path))
{
    std::vector<RequiredFile> missing;
    for (const RequiredFile& file : RequiredWorkingFolderFiles())
        if (!exists(file.path))
            missing.push_back(file);
    return missing;
}

std::string MissingWorkingFolderFilesText(const std::vector<RequiredFile>& missing)
{
    std::string text = "This folder is not a game's working folder: it lacks";
    text += missing.size() == 1 ? " this file:\n" : " these files:\n";
    for (const RequiredFile& file : missing)
        text += "  " + file.path + ": " + file.purpose + "\n";
    text += "Run qor from the folder that holds the game's data/ folder and its data root "
            "(see docs/authoring-guide.md and qor --help).";
    return text;
}

} // namespace QOR
