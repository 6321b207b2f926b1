// The game executable. The game is found through the working folder and the environment options
// ("qorroot", "forcedlang", "preview", "previewres", "verbose"); the command line only answers
// "--help" and "--version", and refuses anything else.
#define SDL_MAIN_HANDLED
#include "App/Application.h"
#include "App/CommandLine.h"

#include <SDL.h>

#include <cstdio>

int main(int argumentCount, char** arguments)
{
    const int answered = QOR::AnswerCommandLine(argumentCount, arguments, stdout, stderr);
    if (answered >= 0)
        return answered;
    SDL_SetMainReady();
    // Lives for the whole process: the exit road ends it from inside the loop.
    static QOR::Application application;
    application.Init();
    for (;;)
        application.RunFrame();
}
