// Start-up of the whole game process to its first drawn frame, beside a bare SDL + GL program that
// opens a window, draws one frame with the game's loading picture and switches the window to desktop
// fullscreen as a new profile makes the game do; and the steady frame of an idle scene through the
// application frame, beside the same window cleared and swapped in a plain loop.
#include "AllocationCount.h"
#include "App/Application.h"
#include "App/ChildProcess.h"
#include "Foundation/Image/ImageDecoderTestFiles.h"
#include "Foundation/Renderer/Renderer.h"
#include "Game/Game.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kWindowWidth = 1200; // the game's first window
constexpr int kWindowHeight = 797;

// The engine decodes its loading picture and makes a texture of it as its window opens, and draws
// it while it loads: the plain program does the same with the same file, libpng and GL, so that the
// figure compares like with like. A game without the picture has neither side do it.
void DrawLoadingPicture()
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, "data/loading.png"))
        return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA,
        GL_UNSIGNED_BYTE, pixels.data());
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // In the bottom-right corner, at its own size, as the engine shows it.
    const float right = 1.0f - 2.0f * 25.0f / float(kWindowWidth);
    const float left = right - 2.0f * float(image.width) / float(kWindowWidth);
    const float bottom = -1.0f;
    const float top = bottom + 2.0f * float(image.height) / float(kWindowHeight);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, bottom);
    glEnd();
}

// The plain program: this benchmark program started again with QOR_BENCH_PLAIN_WINDOW set runs it
// instead of the benchmarks, so that both sides pay for a whole process start.
[[noreturn]] void RunPlainWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0)
        _exit(1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
        kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
        _exit(1);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawLoadingPicture();
    SDL_GL_SwapWindow(window);
    // The game shows its first loading picture in a window and then, before its mark, takes the
    // fullscreen setting of the player's profile: on in a new profile, and the benchmarks' games never
    // turn it off, so the game switches its shown window to desktop fullscreen. The plain program
    // makes the same switch of its shown window with the same call. SDL then waits up to a tenth of a
    // second for a window manager to carry it out (none does on the benchmark's display), on both
    // sides alike.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    std::printf("%s\n", QOR::Bench::kPlainWindowDrawn);
    std::fflush(stdout);
    for (SDL_Event event;;)
        if (SDL_WaitEvent(&event) && event.type == SDL_QUIT)
            break;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    _exit(0);
}

const bool kPlainChild = [] {
    if (std::getenv(QOR::Bench::kPlainWindowVariable) != nullptr)
        RunPlainWindow();
    return false;
}();

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A grey half-transparent PNG (under whatever name it is given).
void WritePicture(const fs::path& path, uint32_t width, uint32_t height)
{
    namespace files = QOR::ImageTestFiles;
    fs::create_directories(path.parent_path());
    files::WriteFile(path.string(),
        files::EncodePng(width, height, PNG_FORMAT_RGBA, files::MakeSolid(width, height, {0x80, 0x80, 0x80, 0x80})));
}

// A small game's working folder: its configuration, the loading and overlay pictures, a game file.
fs::path SmallGame()
{
    const fs::path folder = fs::temp_directory_path() / ("qor-bench-startup-" + std::to_string(getpid()));
    WriteFile(folder / "data/config.lua", "Config = { cvGameName = \"Startup Bench\", cvShortGameName = \"Small\" }\n");
    WriteFile(folder / "data/global.lua",
        "Config = {}\nScriptable = {} Scene = {} Object = {} Game = {} TaskList = {} Achievement = {}\n"
        "function CreateMeta(host) end\n");
    WriteFile(folder / "data/socials.lua", "SocialModules = { Win32 = {} }\n");
    WritePicture(folder / "data/loading.png", 256, 256);
    WritePicture(folder / "data/white.jpg", 8, 8);
    WritePicture(folder / "data/ps_bg.png", 400, 300);
    for (const char* name : {"00", "01", "10", "11", "20", "21"})
        WritePicture(folder / (std::string("data/ps_button") + name + ".png"), 200, 50);
    WriteFile(folder / "small/game.xml", "<game><Active>true</></>");
    WriteFile(folder / "small/sounds.xml",
        "<sounds><Sounds type=\"eastl::vector&lt;SoundDescriptor&gt;\"><elements count=\"0\"></></></>");
    WriteFile(folder / "small/script/init.lua", "function InitializeGame() end\n");
    WriteFile(folder / "small/translations/en.csv", "");
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

// The game's first frame ends with the log's first flush, which brings its start-up records out.
void StartupToFirstFrame(benchmark::State& state)
{
    const fs::path folder = SmallGame();
    QOR::Bench::StartupBesidePlainWindow(
        state, folder, "Language:", "a program did not draw its first frame (no display?)");
    fs::remove_all(folder);
}
BENCHMARK(StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One frame of an idle scene through the application frame, beside the plain clear, swap and event
// poll of the same window.
void IdleFrame(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    {
        QOR::Renderer renderer;
        renderer.settings.loadingImagePath.clear();
        QOR::RendererParams params;
        params.title = "QOR idle frame benchmark";
        renderer.Init(params);
        if (!renderer.HasWindow()) {
            state.SkipWithError("no window");
            return;
        }
        SDL_GL_SetSwapInterval(0);
        QOR::Game game;
        game.SetActive(true);
        QOR::Application application;
        application.SetGame(&game);
        double engineSeconds = 0.0;
        double plainSeconds = 0.0;
        uint64_t allocations = 0;
        // A few frames first, so that every list has found its size.
        for (int i = 0; i < 10; ++i) {
            application.Update(1.0 / 60.0);
            application.Draw();
        }
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            {
                QOR::Bench::CountAllocations count;
                const uint64_t before = QOR::Bench::CppAllocations();
                application.Update(1.0 / 60.0);
                application.Draw();
                allocations += QOR::Bench::CppAllocations() - before;
            }
            glFinish();
            const auto middle = std::chrono::steady_clock::now();
            glClear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(renderer.Window());
            for (SDL_Event event; SDL_PollEvent(&event);) {
            }
            glFinish();
            const auto end = std::chrono::steady_clock::now();
            engineSeconds += std::chrono::duration<double>(middle - start).count();
            plainSeconds += std::chrono::duration<double>(end - middle).count();
        }
        const double frames = double(state.iterations());
        state.counters["engine_us"] = frames > 0 ? engineSeconds / frames * 1e6 : 0.0;
        state.counters["plain_us"] = frames > 0 ? plainSeconds / frames * 1e6 : 0.0;
        state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
        state.counters["allocations_per_frame"] = frames > 0 ? double(allocations) / frames : 0.0;
        renderer.Shutdown();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
