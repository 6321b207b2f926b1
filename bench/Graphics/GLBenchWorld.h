#pragma once

// What the drawing benchmarks share: a window with the renderer, a resource manager over a folder of
// the run's own, the graphics context pointing at the manager, and the pictures they draw. The
// per-user folder is the benchmark program's own (UserFolder.cpp), gone with the program.

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/BenchWindow.h"
#include "Foundation/Renderer/CommandList.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Renderer/Texture.h"
#include "Graphics/GraphicsContext.h"
#include "Resources/ResourceManager.h"

#include <GL/glew.h>
#include <SDL.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QOR::Bench {

// A size x size RGBA picture of a pattern that differs by shade.
inline bool WritePng(const std::filesystem::path& path, int size, uint8_t shade)
{
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + shade);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(size);
    image.height = uint32_t(size);
    image.format = PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

struct GLBenchWorld {
    std::filesystem::path folder;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<GraphicsContextScope> context;

    // An empty folder named after the benchmark and the process; the caller writes its files there
    // before opening the window.
    void MakeFolder(const char* name)
    {
        std::string leaf = name;
        leaf += '-';
        leaf += std::to_string(::getpid());
        folder = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    // The window at the design size, without vertical sync, and the manager over the folder. False
    // where there is no display.
    bool OpenWindow(int width, int height, const char* title)
    {
        if (!OpenBenchWindow(renderer, width, height, title))
            return false;
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder.string() + "/");
        context = std::make_unique<GraphicsContextScope>(GraphicsContext{manager.get(), nullptr});
        InitTransformStack();
        return true;
    }

    GLBenchWorld() = default;
    GLBenchWorld(const GLBenchWorld&) = delete;
    GLBenchWorld& operator=(const GLBenchWorld&) = delete;
    ~GLBenchWorld()
    {
        context.reset();
        manager.reset();
        if (renderer != nullptr) {
            renderer->BeginFrame();
            renderer.reset();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// The vertices the plain loop draws, to stand beside the engine's as a counter.
inline size_t PlainVertexCount(const std::vector<std::vector<Vertex>>& byTexture)
{
    size_t count = 0;
    for (const std::vector<Vertex>& quads : byTexture)
        count += quads.size();
    return count;
}

// The plain loop: the same quads, grouped by texture, drawn with one bind and one draw call per
// texture from arrays built beforehand.
inline double PlainFrameSeconds(const std::vector<std::vector<Vertex>>& byTexture, const std::vector<Texture*>& textures)
{
    const auto start = std::chrono::steady_clock::now();
    glClear(GL_COLOR_BUFFER_BIT);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (size_t t = 0; t < textures.size(); ++t) {
        const char* base = reinterpret_cast<const char*>(byTexture[t].data());
        glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
        glColorPointer(4, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, r));
        glBindTexture(GL_TEXTURE_2D, textures[t]->glName);
        glDrawArrays(GL_QUADS, 0, GLsizei(byTexture[t].size()));
    }
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace QOR::Bench
