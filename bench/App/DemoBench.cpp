// The demo game on the real executable: start-up to its menu, beside a bare SDL + GL program that
// opens a window and draws one frame; and the frames per second of its busiest location, the library
// (background, five hidden objects, the task panel with its labels, the interface and the drawn
// cursor), beside the fastest straightforward SDL + GL program drawing the same pictures, glyphs and
// cursor into a window of the same size.
#include "App/ChildProcess.h"
#include "Foundation/Renderer/Projection.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlainFrames = "QOR_BENCH_PLAIN_FRAMES";
constexpr double kWarmUpSeconds = 1.0;
constexpr double kMeasuredSeconds = 3.0;

// One textured quad of a frame: where it goes in design units, the part of its picture it shows,
// and its colour.
struct PlainQuad {
    size_t picture = 0;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    uint8_t rgba[4] = {255, 255, 255, 255};
};

// What the plain loop draws, in the order it draws it: the pictures (the first, the opaque
// background, unblended) and their quads grouped by picture, the window's size, and the part of the
// design the window shows.
struct PlainWork {
    int width = 0;
    int height = 0;
    int viewport[4] = {0, 0, 0, 0};           // x, y, width, height in window pixels
    float view[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // left, top, right, bottom in design units
    std::vector<std::string> pictures;
    std::vector<PlainQuad> quads;
};

// "window w h", "viewport x y w h", "view l t r b", "picture <file>" and "quad <picture> x y w h u0 v0 u1 v1 r g b a" lines.
std::string WriteWork(const PlainWork& work)
{
    std::ostringstream out;
    out << "window " << work.width << ' ' << work.height << '\n';
    out << "viewport " << work.viewport[0] << ' ' << work.viewport[1] << ' ' << work.viewport[2] << ' '
        << work.viewport[3] << '\n';
    out << "view " << work.view[0] << ' ' << work.view[1] << ' ' << work.view[2] << ' ' << work.view[3] << '\n';
    for (const std::string& picture : work.pictures)
        out << "picture " << picture << '\n';
    for (const PlainQuad& q : work.quads)
        out << "quad " << q.picture << ' ' << q.x << ' ' << q.y << ' ' << q.w << ' ' << q.h << ' ' << q.u0 << ' '
            << q.v0 << ' ' << q.u1 << ' ' << q.v1 << ' ' << int(q.rgba[0]) << ' ' << int(q.rgba[1]) << ' '
            << int(q.rgba[2]) << ' ' << int(q.rgba[3]) << '\n';
    return out.str();
}

PlainWork ReadWork(const char* file)
{
    PlainWork work;
    std::ifstream in(file);
    for (std::string kind; in >> kind;) {
        if (kind == "window") {
            in >> work.width >> work.height;
        } else if (kind == "viewport") {
            in >> work.viewport[0] >> work.viewport[1] >> work.viewport[2] >> work.viewport[3];
        } else if (kind == "view") {
            in >> work.view[0] >> work.view[1] >> work.view[2] >> work.view[3];
        } else if (kind == "picture") {
            std::string picture;
            in >> picture;
            work.pictures.push_back(picture);
        } else if (kind == "quad") {
            PlainQuad q;
            int rgba[4] = {};
            in >> q.picture >> q.x >> q.y >> q.w >> q.h >> q.u0 >> q.v0 >> q.u1 >> q.v1 >> rgba[0] >> rgba[1] >>
                rgba[2] >> rgba[3];
            for (int i = 0; i < 4; ++i)
                q.rgba[i] = uint8_t(rgba[i]);
            work.quads.push_back(q);
        } else {
            return PlainWork{};
        }
    }
    return work;
}

// A picture decoded once into a texture: PNG as RGBA, JPEG as RGB. False when it does not decode.
bool LoadPicture(const std::string& file, GLuint texture)
{
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA;
    std::vector<uint8_t> pixels;
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0) {
        FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr)
            return false;
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, in);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        width = int(info.output_width);
        height = int(info.output_height);
        pixels.resize(size_t(width) * size_t(height) * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * size_t(width) * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        format = GL_RGB;
    } else {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        width = int(image.width);
        height = int(image.height);
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return false;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RGB ? GL_RGB8 : GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE,
        pixels.data());
    return true;
}

// The processor time of the whole process, GL's drawing threads included: on a shared machine it
// says more about the work of a frame than the wall clock does.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The same of another process of ours, from its stat line; negative when it cannot be read.
double ChildCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return -1.0;
    std::istringstream fields(line.substr(nameEnd + 2));
    std::string field;
    // After the name: state, then 10 more fields before user and system time.
    for (int i = 0; i < 11 && fields >> field;)
        ++i;
    long user = 0;
    long system = 0;
    if (!(fields >> user >> system))
        return -1.0;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

struct PlainVertex {
    float x, y, u, v;
    uint8_t rgba[4];
};

// The plain loop: the pictures decoded once, then every frame the vertices of all quads written into
// one stream buffer and one draw call per picture (the background unblended), swapped without waiting
// for the screen, events polled. It prints its frames per second over the measured seconds.
[[noreturn]] void RunPlainFrames(const char* file)
{
    const PlainWork work = ReadWork(file);
    if (work.width <= 0 || work.height <= 0 || work.quads.empty() || work.quads.size() * 4 > 65535 ||
        SDL_Init(SDL_INIT_VIDEO) != 0)
        _exit(1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("plain frames", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, work.width,
        work.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr || glewInit() != GLEW_OK)
        _exit(1);
    SDL_GL_SetSwapInterval(0);

    std::vector<GLuint> textures(work.pictures.size());
    glGenTextures(GLsizei(textures.size()), textures.data());
    for (size_t i = 0; i < textures.size(); ++i)
        if (!LoadPicture(work.pictures[i], textures[i]))
            _exit(1);

    // Each picture's run of quads: quads are grouped by picture in drawing order.
    struct Run {
        size_t picture, first, count;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < work.quads.size(); ++i) {
        if (runs.empty() || runs.back().picture != work.quads[i].picture)
            runs.push_back(Run{work.quads[i].picture, i, 0});
        ++runs.back().count;
    }
    std::vector<uint16_t> indices;
    for (size_t q = 0; q < work.quads.size(); ++q)
        for (int corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(q * 4 + size_t(corner)));
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    const GLsizeiptr vertexBytes = GLsizeiptr(work.quads.size() * 4 * sizeof(PlainVertex));
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(PlainVertex), reinterpret_cast<const void*>(offsetof(PlainVertex, x)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(PlainVertex), reinterpret_cast<const void*>(offsetof(PlainVertex, u)));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PlainVertex), reinterpret_cast<const void*>(offsetof(PlainVertex, rgba)));

    glViewport(work.viewport[0], work.viewport[1], work.viewport[2], work.viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(work.view[0], work.view[2], work.view[3], work.view[1], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    std::vector<PlainVertex> vertices(work.quads.size() * 4);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto measuredFrom = start;
    double cpuFrom = 0.0;
    long frames = 0;
    bool measuring = false;
    for (bool done = false; !done;) {
        // The vertices are made again each frame, as a game's moving scene would need.
        for (size_t i = 0; i < work.quads.size(); ++i) {
            const PlainQuad& q = work.quads[i];
            PlainVertex* v = &vertices[i * 4];
            v[0] = PlainVertex{q.x, q.y, q.u0, q.v0, {q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]}};
            v[1] = PlainVertex{q.x + q.w, q.y, q.u1, q.v0, {q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]}};
            v[2] = PlainVertex{q.x + q.w, q.y + q.h, q.u1, q.v1, {q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]}};
            v[3] = PlainVertex{q.x, q.y + q.h, q.u0, q.v1, {q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]}};
        }
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices.data());
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Run& run : runs) {
            if (run.picture == 0)
                glDisable(GL_BLEND);
            else
                glEnable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, textures[run.picture]);
            glDrawElements(GL_TRIANGLES, GLsizei(run.count * 6), GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(run.first * 6 * sizeof(uint16_t)));
        }
        SDL_GL_SwapWindow(window);
        for (SDL_Event event; SDL_PollEvent(&event);)
            done = done || event.type == SDL_QUIT;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!measuring && elapsed >= kWarmUpSeconds) {
            measuring = true;
            measuredFrom = Clock::now();
            cpuFrom = ProcessCpuSeconds();
            frames = 0;
        } else if (measuring) {
            ++frames;
            const double measured = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
            if (measured >= kMeasuredSeconds) {
                std::printf("fps %g cpu_ms %g\n", double(frames) / measured,
                    (ProcessCpuSeconds() - cpuFrom) * 1e3 / double(frames));
                std::fflush(stdout);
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
    if (const char* file = std::getenv(kPlainFrames))
        RunPlainFrames(file);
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
    // The library run draws its cursor, as a player who turned off the system cursor sees it.
    if (toTheLibrary)
        script += "    Game:SetUseHardwareCursors(false)\n"
                  "    Demo.GoTo(Demo.Paths.library)\n";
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

// The translated texts of the game's English table, by "[section]key".
std::map<std::string, std::string> EnglishTexts(const fs::path& game)
{
    std::map<std::string, std::string> texts;
    std::istringstream lines(ReadFile(game / "qordemo/translations/en.csv"));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[') {
            section = line.substr(0, line.find(']') + 1);
            continue;
        }
        // key,metadata,,,text
        size_t at = std::string::npos;
        for (int field = 0; field < 4; ++field) {
            at = line.find(',', at + 1);
            if (at == std::string::npos)
                break;
        }
        if (at == std::string::npos)
            continue;
        std::string text = line.substr(at + 1);
        if (!text.empty() && text.front() == '"')
            text = text.substr(1, text.rfind('"') - 1);
        texts[section + line.substr(0, line.find(','))] = text;
    }
    return texts;
}

struct PlainGlyph {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, offset = 0.0f, spacing = 0.0f;
};

// A font's glyphs from its metrics text, and the size of its picture.
struct PlainFont {
    std::map<int, PlainGlyph> glyphs;
    float pictureWidth = 1.0f;
    float pictureHeight = 1.0f;
    float letterOverlap = 0.0f;
};

PlainFont ReadFont(const fs::path& game, const std::string& name)
{
    PlainFont font;
    std::istringstream in(ReadFile(game / ("qordemo/fonts/" + name + ".font")));
    std::string title;
    std::getline(in, title);
    int count = 0;
    float header[3] = {};
    float lineOverlap = 0.0f;
    in >> count >> header[0] >> header[1] >> header[2] >> font.letterOverlap >> lineOverlap;
    for (int i = 0; i < count; ++i) {
        int code = 0;
        PlainGlyph glyph;
        if (!(in >> code >> glyph.x >> glyph.y >> glyph.w >> glyph.h >> glyph.offset >> glyph.spacing))
            break;
        font.glyphs[code] = glyph;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const fs::path picture = game / ("qordemo/fonts/" + name + ".png");
    if (png_image_begin_read_from_file(&image, picture.c_str())) {
        font.pictureWidth = float(image.width);
        font.pictureHeight = float(image.height);
    }
    png_image_free(&image);
    return font;
}

// What the library shows once it is ready, in the order the game draws it: every object of the
// library, the interface and its hint panel not hidden at the start (the first frame of a picture,
// a label's glyphs in its font's picture; a particle system without particles draws nothing), then
// the drawn cursor at the middle of the window, where the pointer of a fresh X server rests. The
// window shows the design through the letterbox the renderer computes from the game's least visible
// rectangle.
PlainWork LibraryWork(const fs::path& game, int width, int height)
{
    PlainWork work;
    work.width = width;
    work.height = height;
    QOR::LetterboxInput input;
    input.windowWidth = width;
    input.windowHeight = height;
    input.designWidth = 1542;
    input.designHeight = 1024;
    const std::string config = ReadFile(game / "data/config.lua");
    auto setting = [&config](const char* name, float otherwise) {
        std::smatch found;
        const std::regex value(std::string(name) + R"(\s*=\s*([0-9.]+))");
        return std::regex_search(config, found, value) ? std::stof(found[1].str()) : otherwise;
    };
    input.minLeft = setting("cvMinVisibleRectX", 131.0f);
    input.minTop = setting("cvMinVisibleRectY", 34.0f);
    input.minRight = input.minLeft + setting("cvMinVisibleRectWidth", 1280.0f);
    input.minBottom = input.minTop + setting("cvMinVisibleRectHeight", 866.0f);
    const QOR::Letterbox box = QOR::ComputeLetterbox(input);
    work.viewport[0] = box.viewportX;
    work.viewport[1] = box.viewportY;
    work.viewport[2] = box.viewportWidth;
    work.viewport[3] = box.viewportHeight;
    work.view[0] = box.visibleLeft;
    work.view[1] = box.visibleTop;
    work.view[2] = box.visibleLeft + box.visibleWidth;
    work.view[3] = box.visibleTop + box.visibleHeight;

    std::map<std::string, size_t> pictures;
    auto picture = [&](const std::string& file) {
        const auto [at, added] = pictures.emplace(file, work.pictures.size());
        if (added)
            work.pictures.push_back(file);
        return at->second;
    };
    const std::map<std::string, std::string> texts = EnglishTexts(game);
    std::map<std::string, PlainFont> fonts;
    static const std::regex frame(
        R"(<graphic type="AnimationList">.*?<Frame><Size>([0-9]+);([0-9]+)</><SourceImageFile><!\[CDATA\[([^\]]+)\]\]>)");
    static const std::regex label(
        R"(<graphic type="Label">.*?<VerticalAlign>([0-9])</><HorizontalAlign>([0-9])</>.*?<TextColor>([0-9.]+);([0-9.]+);([0-9.]+);([0-9.]+)</><Text><!\[CDATA\[[0-9]*(.*?)\]\]></><Bounds>[-0-9.]+;[-0-9.]+;([0-9.]+);([0-9.]+)</>.*?<Font><!\[CDATA\[([a-z]+)\]\]>)");
    static const std::regex translation(R"(<Transformation><Translation>([-0-9.]+);([-0-9.]+)</>)");
    for (const char* scene : {"qordemo/scenes/locations/library/scene.xml", "qordemo/scenes/interface/scene.xml",
             "qordemo/scenes/interface/interfacehint/scene.xml"}) {
        const std::string text = ReadFile(game / scene);
        const std::string opening = "<object name=";
        for (size_t at = text.find(opening); at != std::string::npos;) {
            const size_t next = text.find(opening, at + opening.size());
            const std::string object = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next;
            if (object.find("<Shown>false</>") != std::string::npos)
                continue;
            float x = 0.0f;
            float y = 0.0f;
            for (std::sregex_iterator i(object.begin(), object.end(), translation), end; i != end; ++i) {
                x = std::stof((*i)[1].str());
                y = std::stof((*i)[2].str());
            }
            std::smatch found;
            if (std::regex_search(object, found, frame)) {
                PlainQuad quad;
                quad.picture = picture((fs::path("qordemo") / found[3].str()).string());
                quad.x = x;
                quad.y = y;
                quad.w = std::stof(found[1].str());
                quad.h = std::stof(found[2].str());
                work.quads.push_back(quad);
            }
            if (std::regex_search(object, found, label)) {
                const auto said = texts.find(found[7].str());
                const std::string fontName = found[10].str();
                PlainFont& font = fonts.try_emplace(fontName, ReadFont(game, fontName)).first->second;
                if (said == texts.end() || font.glyphs.empty())
                    continue;
                const size_t fontPicture = picture("qordemo/fonts/" + fontName + ".png");
                auto glyphOf = [&font](char c) {
                    const auto at = font.glyphs.find(int(uint8_t(c)));
                    return at != font.glyphs.end() ? at->second : font.glyphs.begin()->second;
                };
                float lineWidth = 0.0f;
                float lineHeight = 0.0f;
                for (size_t i = 0; i < said->second.size(); ++i) {
                    const PlainGlyph glyph = glyphOf(said->second[i]);
                    lineWidth += glyph.offset + glyph.w + (i + 1 < said->second.size() ? glyph.spacing : 0.0f);
                    lineHeight = std::max(lineHeight, glyph.h);
                }
                const float boundsWidth = std::stof(found[8].str());
                const float boundsHeight = std::stof(found[9].str());
                float penX = x + (found[2].str() == "1" ? (boundsWidth - lineWidth) / 2.0f : 0.0f);
                const float top = y + (found[1].str() == "1" ? (boundsHeight - lineHeight) / 2.0f : 0.0f);
                for (char c : said->second) {
                    const PlainGlyph glyph = glyphOf(c);
                    PlainQuad quad;
                    quad.picture = fontPicture;
                    quad.x = penX + glyph.offset;
                    quad.y = top;
                    quad.w = glyph.w;
                    quad.h = glyph.h;
                    quad.u0 = glyph.x / font.pictureWidth;
                    quad.v0 = glyph.y / font.pictureHeight;
                    quad.u1 = (glyph.x + glyph.w) / font.pictureWidth;
                    quad.v1 = (glyph.y + glyph.h) / font.pictureHeight;
                    for (int channel = 0; channel < 4; ++channel)
                        quad.rgba[channel] = uint8_t(std::stof(found[3 + channel].str()) * 255.0f + 0.5f);
                    work.quads.push_back(quad);
                    penX += glyph.offset + glyph.w + glyph.spacing;
                }
            }
        }
    }
    PlainQuad cursor;
    cursor.picture = picture("qordemo/images/cursors/default_cursor.png");
    cursor.x = (work.view[0] + work.view[2]) / 2.0f;
    cursor.y = (work.view[1] + work.view[3]) / 2.0f;
    cursor.w = 32.0f;
    cursor.h = 32.0f;
    work.quads.push_back(cursor);
    // One run of quads per picture, in the order the pictures are first drawn.
    std::stable_sort(work.quads.begin(), work.quads.end(),
        [](const PlainQuad& a, const PlainQuad& b) { return a.picture < b.picture; });
    return work;
}

void DemoStartupToMenu(benchmark::State& state)
{
    const fs::path folder = DemoCopy("startup", false);
    // Every start is a first start: nothing the previous one saved is read.
    QOR::Bench::StartupBesidePlainWindow(state, folder, Ready("MainMenu"),
        "a program did not reach its first picture (no display?)", [&folder] {
            fs::remove_all(folder / "user");
            fs::create_directories(folder / "user");
        });
    fs::remove_all(folder);
}
BENCHMARK(DemoStartupToMenu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void DemoLibraryFramesPerSecond(benchmark::State& state)
{
    const fs::path folder = DemoCopy("library", true);
    const fs::path workFile = folder / "plain-frames.txt";
    double engineRate = 0.0;
    double plainRate = 0.0;
    double engineCpu = 0.0;
    double plainCpu = 0.0;
    PlainWork work;
    for (auto _ : state) {
        QOR::Bench::ChildProcess game(folder, QOR_EXECUTABLE);
        if (!game.WaitForOutput(Ready("Library"))) {
            state.SkipWithError("the demo did not reach the library (no display?)");
            break;
        }
        // The title's rate covers about a second: let it pass the warm-up and the library's
        // three-second greeting, then average as many seconds as the plain loop measures.
        usleep(useconds_t((kWarmUpSeconds + 3.2) * 1e6));
        double sum = 0.0;
        int samples = 0;
        const double cpuFrom = ChildCpuSeconds(game.Pid());
        const auto from = std::chrono::steady_clock::now();
        for (int i = 0; i < int(kMeasuredSeconds); ++i) {
            const double rate = TitleFramesPerSecond();
            if (rate > 0.0) {
                sum += rate;
                ++samples;
            }
            usleep(1100000);
        }
        const double cpu = ChildCpuSeconds(game.Pid()) - cpuFrom;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        const auto [windowWidth, windowHeight] = GameWindowSize();
        game.Stop();
        if (samples == 0 || windowWidth <= 0) {
            state.SkipWithError("no frame rate in the game's title (is xdotool installed?)");
            break;
        }
        work = LibraryWork(folder, windowWidth, windowHeight);
        std::ofstream(workFile, std::ios::binary | std::ios::trunc) << WriteWork(work);
        QOR::Bench::ChildProcess plain(folder, "/proc/self/exe", kPlainFrames, workFile.string());
        if (!plain.WaitForOutput("fps ") || !plain.WaitForOutput("\n")) {
            state.SkipWithError("the plain loop did not report");
            break;
        }
        const std::string& out = plain.Output();
        engineRate += sum / samples;
        // The frames of the sampled seconds, as the title's rates count them.
        engineCpu += cpu * 1e3 / (sum / samples * seconds);
        plainRate += std::strtod(out.c_str() + out.find("fps ") + 4, nullptr);
        plainCpu += std::strtod(out.c_str() + out.find("cpu_ms ") + 7, nullptr);
    }
    fs::remove_all(folder);
    const double runs = double(state.iterations());
    state.counters["engine_fps"] = runs > 0 ? engineRate / runs : 0.0;
    state.counters["plain_fps"] = runs > 0 ? plainRate / runs : 0.0;
    // Above one: the game draws fewer frames than the plain loop.
    state.counters["ratio"] = engineRate > 0.0 ? plainRate / engineRate : 0.0;
    // Processor time per frame, all threads (GL's drawing threads do most of it); less swayed by
    // the machine's other load than the rates. Above one: the game spends more on a frame.
    state.counters["engine_cpu_ms"] = runs > 0 ? engineCpu / runs : 0.0;
    state.counters["plain_cpu_ms"] = runs > 0 ? plainCpu / runs : 0.0;
    state.counters["cpu_ratio"] = plainCpu > 0.0 ? engineCpu / plainCpu : 0.0;
    state.counters["quads"] = double(work.quads.size());
    state.counters["pictures"] = double(work.pictures.size());
    state.counters["window_width"] = work.width;
    state.counters["window_height"] = work.height;
}
BENCHMARK(DemoLibraryFramesPerSecond)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
