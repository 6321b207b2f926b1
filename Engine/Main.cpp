// The game executable. It takes no arguments: the game is found through the working folder and the
// environment options ("qorroot", "forcedlang", "preview", "previewres", "verbose").
#define SDL_MAIN_HANDLED
#include "Application.h"

#include <SDL.h>

int main(int, char**)
{
    SDL_SetMainReady();
    // Lives for the whole process: the exit road ends it from inside the loop.
    static QOR::Application application;
    application.Init();
    for (;;)
        application.RunFrame();
}
