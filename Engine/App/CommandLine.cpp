#include "App/CommandLine.h"

#include <cstring>

#ifndef QOR_VERSION
#define QOR_VERSION "unknown"
#endif

namespace QOR {

namespace {

constexpr const char* kUsage =
    "Usage: qor [--help | --version]\n"
    "\n"
    "Runs the game whose working folder is the current folder. That folder holds data/ (config.lua,\n"
    "global.lua, socials.lua, loading.png, white.jpg and the pause overlay's ps_bg.png and\n"
    "ps_button<b><s>.png) and the game's data root (game.xml, sounds.xml, scenes/, script/, ...).\n"
    "\n"
    "Options:\n"
    "  --help       this text\n"
    "  --version    the engine's version\n"
    "\n"
    "Environment options:\n"
    "  qorroot=<folder>/     the game's data root; default: the folder named by cvShortGameName,\n"
    "                        lower-cased, beside data/\n"
    "  forcedlang=<code>     the language, e.g. de, instead of the player's preferred one\n"
    "  preview=true          preview mode: game.preview and scene.preview files, no save on\n"
    "                        location changes\n"
    "  previewres=<w>;<h>    the first window's size (and the window in preview mode); default 1200;797\n"
    "  verbose=true          the trace of handled events (cvShowHandledEvents); written to the log by\n"
    "                        a build configured with -DQOR_DEBUG_TRACE=ON\n"
    "  QOR_UNATTENDED=1      no message boxes: each box takes its default answer (an error ends the game)\n"
    "  SDL_AUDIODRIVER=dummy no sound device: the game runs silent\n"
    "\n"
    "Saves and profiles go to $XDG_DATA_HOME/<cvPublisherName>/<cvGameName> Saves/ (by default under\n"
    "~/.local/share); the log is log.xml in the working folder.\n";

} // namespace

CommandLineAction ReadCommandLine(int argumentCount, const char* const* arguments)
{
    if (argumentCount <= 1 || arguments == nullptr)
        return CommandLineAction::Run;
    if (argumentCount > 2 || arguments[1] == nullptr)
        return CommandLineAction::Refuse;
    if (std::strcmp(arguments[1], "--help") == 0)
        return CommandLineAction::Help;
    if (std::strcmp(arguments[1], "--version") == 0)
        return CommandLineAction::Version;
    return CommandLineAction::Refuse;
}

const char* CommandLineUsage()
{
    return kUsage;
}

std::string VersionText()
{
    return std::string("qor ") + QOR_VERSION;
}

int AnswerCommandLine(int argumentCount, const char* const* arguments, std::FILE* out, std::FILE* err)
{
    switch (ReadCommandLine(argumentCount, arguments)) {
    case CommandLineAction::Run:
        return -1;
    case CommandLineAction::Help:
        std::fputs(kUsage, out);
        std::fflush(out);
        return 0;
    case CommandLineAction::Version:
        std::fprintf(out, "%s\n", VersionText().c_str());
        std::fflush(out);
        return 0;
    case CommandLineAction::Refuse:
        break;
    }
    // The first argument not understood is named; two understood ones are still one too many.
    const char* refused = nullptr;
    int count = 0;
    for (int index = 1; index < argumentCount; ++index, ++count) {
        const char* argument = arguments[index] != nullptr ? arguments[index] : "";
        if (refused == nullptr && std::strcmp(argument, "--help") != 0 && std::strcmp(argument, "--version") != 0)
            refused = argument;
    }
    if (refused != nullptr)
        std::fprintf(err, "qor: unknown argument `%s`\n\n%s", refused, kUsage);
    else
        std::fprintf(err, "qor: one argument at a time, not %i\n\n%s", count, kUsage);
    std::fflush(err);
    return 2;
}

} // namespace QOR
