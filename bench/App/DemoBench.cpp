// The demo game on the real executable: start-up to its menu, beside a bare SDL + GL program that
// opens a window and draws one frame; and the frames per second of its busiest location, the library
// (background, five hidden objects, the task panel and the interface), beside a bare SDL + GL loop
// drawing as many textured quads of the same sizes into a window of the same size.
#include "App/ChildProcess.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlainQuads = "QOR_BENCH_PLAIN_QUADS";
constexpr double kWarmUpSeconds = 1.0;
constexpr double kMeasuredSeconds = 3.0;

// "<width>x<height>:<w>,<h>;<w>,<h>;..."
struct QuadWork {
    int width = 0;
    int height = 0;
    std::vector<std::pair<int, int>> quads;
};

QuadWork ReadQuadWork(const char* text)
{
    QuadWork work;
    std::istringstream in(text);
    char separator = 0;
    in >> work.width >> separator >> work.height >> separator;
    for (int w = 0, h = 0; in >> w >> separator >> h;) {
        work.quads.emplace_back(w, h);
        in >> separator;
    }
    return work;
}

// The plain loop: one texture per quad, each drawn at its size every frame (blended but the first), swapped without
// waiting for the screen, events polled; it prints its frames per second over the measured seconds.
[[noreturn]] void RunPlainQuads(const char* description)
{
    const QuadWork work = ReadQuadWork(description);
    if (work.width <= 0 || work.height <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0)
        _exit(1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("plain quads", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, work.width,
        work.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
        _exit(1);
    SDL_GL_SetSwapInterval(0);
    std::vector<GLuint> textures(work.quads.size());
    glGenTextures(GLsizei(textures.size()), textures.data());
    for (size_t i = 0; i < textures.size(); ++i) {
        const auto [w, h] = work.quads[i];
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, uint8_t(0x40 + 16 * i));
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glViewport(0, 0, work.width, work.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, work.width, work.height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto measuredFrom = start;
    long frames = 0;
    bool measuring = false;
    for (bool done = false; !done;) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (size_t i = 0; i < textures.size(); ++i) {
            const auto [w, h] = work.quads[i];
            const float x = float((37 * i) % size_t(work.width / 2));
            const float y = float((53 * i) % size_t(work.height / 2));
            // The first is the library's background, an opaque picture: drawn without blending.
            if (i == 0)
                glDisable(GL_BLEND);
            else if (i == 1)
                glEnable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex2f(x, y);
            glTexCoord2f(1, 0), glVertex2f(x + float(w), y);
            glTexCoord2f(1, 1), glVertex2f(x + float(w), y + float(h));
            glTexCoord2f(0, 1), glVertex2f(x, y + float(h));
            glEnd();
        }
        SDL_GL_SwapWindow(window);
        for (SDL_Event event; SDL_PollEvent(&event);)
            done = done || event.type == SDL_QUIT;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!measuring && elapsed >= kWarmUpSeconds) {
            measuring = true;
            measuredFrom = Clock::now();
            frames = 0;
        } else if (measuring) {
            ++frames;
            const double measured = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
            if (measured >= kMeasuredSeconds) {
                std::printf("fps %g\n", double(frames) / measured);
                std::fflush(stdout);
                measuring = false;
                frames = 0;
                done = true;
            }
        }
    }
    for (SDL_Event event;;)
        if (SDL_WaitEvent(&event) && event.type == SDL_QUIT)
            break;
    SDL_Quit();
    _exit(0);
}

const bool kPlainChild = [] {
    if (const char* description = std::getenv(kPlainQuads))
        RunPlainQuads(description);
    return false;
}();

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void AppendFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// The analytics line the demo writes once every shown object of a place has its pictures.
std::string Ready(const std::string& location)
{
    return "[TEST ANALYTICS] TrackEvent `LocationReady`, params: `'location'='" + location + "',`";
}

// A copy of the demo game of this benchmark's own, with its per-user and runtime folders. One more
// script, run after the demo's, skips the intro (its length is content, not start-up) and, when
// asked, goes on from the menu to the library; the frame rate goes into the window's title.
fs::path DemoCopy(const std::string& name, bool toTheLibrary)
{
    const fs::path folder = fs::temp_directory_path() / ("qor-bench-demo-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::copy(QOR_DEMO_GAME_DIR, folder, fs::copy_options::recursive);
    fs::create_directories(folder / "user");
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    AppendFile(folder / "data/config.lua", "Config.cvShowFPS = true\n");
    std::string script = "local initialize = InitializeGame\n"
                         "function InitializeGame()\n"
                         "    Game:SetFirstRun(false)\n"
                         "    initialize()\n";
    if (toTheLibrary)
        script += "    Demo.GoTo(Demo.Paths.library)\n";
    script += "end\n";
    AppendFile(folder / "qordemo/script/99_bench.lua", script);
    return folder;
}

// Runs a command of the X tools on the benchmark's display and returns what it printed.
std::string Capture(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

// The rate the game's renderer last wrote into its window's title; negative when none yet.
double TitleFramesPerSecond()
{
    const std::string title = Capture("xdotool search --name 'FPS: ' getwindowname 2>/dev/null");
    std::smatch found;
    static const std::regex rate(R"(\(FPS: ([0-9.e+]+)\))");
    if (!std::regex_search(title, found, rate))
        return -1.0;
    return std::strtod(found[1].str().c_str(), nullptr);
}

std::pair<int, int> GameWindowSize()
{
    const std::string geometry =
        Capture("xdotool search --name 'FPS: ' getwindowgeometry 2>/dev/null");
    std::smatch found;
    static const std::regex size(R"(Geometry: ([0-9]+)x([0-9]+))");
    if (!std::regex_search(geometry, found, size))
        return {0, 0};
    return {std::atoi(found[1].str().c_str()), std::atoi(found[2].str().c_str())};
}

// The sizes of the pictures the library and the interface draw when the library opens, as their
// scene files give them: the first frame of every object not hidden at the start.
std::string QuadSizes(const fs::path& game)
{
    std::string sizes;
    static const std::regex frame(R"(<Frame><Size>([0-9]+);([0-9]+)</>)");
    for (const char* scene : {"qordemo/scenes/locations/library/scene.xml", "qordemo/scenes/interface/scene.xml"}) {
        const std::string text = ReadFile(game / scene);
        const std::string opening = "<object name=";
        for (size_t at = text.find(opening); at != std::string::npos;) {
            const size_t next = text.find(opening, at + opening.size());
            const std::string object = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
            std::smatch found;
            if (object.find("<Shown>false</>") == std::string::npos && std::regex_search(object, found, frame))
                sizes += found[1].str() + "," + found[2].str() + ";";
            at = next;
        }
    }
    return sizes;
}

void DemoStartupToMenu(benchmark::State& state)
{
    const fs::path folder = DemoCopy("startup", false);
    double engineSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        fs::remove_all(folder / "user");
        fs::create_directories(folder / "user");
        const double engine = QOR::Bench::SecondsUntilOutput(folder, QOR_EXECUTABLE, nullptr, Ready("MainMenu").c_str());
        const double plain =
            QOR::Bench::SecondsUntilOutput(folder, "/proc/self/exe", "QOR_BENCH_PLAIN_WINDOW", "drawn");
        if (engine < 0.0 || plain < 0.0) {
            state.SkipWithError("a program did not reach its first picture (no display?)");
            break;
        }
        engineSeconds += engine;
        plainSeconds += plain;
    }
    fs::remove_all(folder);
    const double runs = double(state.iterations());
    state.counters["engine_ms"] = runs > 0 ? engineSeconds / runs * 1e3 : 0.0;
    state.counters["plain_ms"] = runs > 0 ? plainSeconds / runs * 1e3 : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
}
BENCHMARK(DemoStartupToMenu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void DemoLibraryFramesPerSecond(benchmark::State& state)
{
    const fs::path folder = DemoCopy("library", true);
    const std::string quads = QuadSizes(folder);
    double engineRate = 0.0;
    double plainRate = 0.0;
    int windowWidth = 0;
    int windowHeight = 0;
    for (auto _ : state) {
        QOR::Bench::ChildProcess game(folder, QOR_EXECUTABLE);
        if (!game.WaitForOutput(Ready("Library"))) {
            state.SkipWithError("the demo did not reach the library (no display?)");
            break;
        }
        // The title's rate covers about a second: let it pass the warm-up, then average as many
        // seconds as the plain loop measures.
        usleep(useconds_t((kWarmUpSeconds + 1.2) * 1e6));
        double sum = 0.0;
        int samples = 0;
        for (int i = 0; i < int(kMeasuredSeconds); ++i) {
            const double rate = TitleFramesPerSecond();
            if (rate > 0.0) {
                sum += rate;
                ++samples;
            }
            usleep(1100000);
        }
        std::tie(windowWidth, windowHeight) = GameWindowSize();
        game.Stop();
        if (samples == 0 || windowWidth <= 0) {
            state.SkipWithError("no frame rate in the game's title (is xdotool installed?)");
            break;
        }
        const std::string work = std::to_string(windowWidth) + "x" + std::to_string(windowHeight) + ":" + quads;
        QOR::Bench::ChildProcess plain(folder, "/proc/self/exe", kPlainQuads, work);
        if (!plain.WaitForOutput("fps ") || !plain.WaitForOutput("\n")) {
            state.SkipWithError("the plain loop did not report");
            break;
        }
        const std::string& out = plain.Output();
        engineRate += sum / samples;
        plainRate += std::strtod(out.c_str() + out.find("fps ") + 4, nullptr);
    }
    fs::remove_all(folder);
    const double runs = double(state.iterations());
    state.counters["engine_fps"] = runs > 0 ? engineRate / runs : 0.0;
    state.counters["plain_fps"] = runs > 0 ? plainRate / runs : 0.0;
    // Above one: the game draws fewer frames than the plain loop.
    state.counters["ratio"] = engineRate > 0.0 ? plainRate / engineRate : 0.0;
    state.counters["quads"] = double(std::count(quads.begin(), quads.end(), ';'));
    state.counters["window_width"] = windowWidth;
    state.counters["window_height"] = windowHeight;
}
BENCHMARK(DemoLibraryFramesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
