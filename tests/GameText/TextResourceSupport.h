#pragma once

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Resources/ResourceManager.h"
#include "TextTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QOR::GraphicsTest {

// A window and a resource manager whose data root is a fresh folder of the test's own, with a font
// "Fonts/main" (the small font of TextTestSupport.h over a 64 x 32 picture) written into it.
class TextResources : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        InitTransformStack();
        Open(64, 64);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root = TestFolder(std::string(test->test_suite_name()) + "-" + test->name());
        WriteFont("fonts/main", SmallFontMetrics());
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(root.string() + "/");
    }
    void TearDown() override
    {
        manager.reset();
        RendererGL::TearDown();
        InitTransformStack();
    }

    void WriteFont(const std::string& name, const std::string& metrics)
    {
        std::filesystem::create_directories((root / name).parent_path());
        ASSERT_TRUE(RendererTest::WritePng(root / (name + ".png"), 64, 32, 4, std::vector<uint8_t>(64 * 32 * 4, 0xFF)));
        WriteBytes(root / (name + ".font"), metrics);
    }

    // The top-left corner of each glyph recorded so far, in drawing order.
    std::vector<Point> GlyphCorners() const
    {
        std::vector<Point> corners;
        const std::vector<Vertex>& vertices = renderer->Commands().Vertices();
        for (size_t i = 0; i + 3 < vertices.size(); i += 4)
            corners.push_back(Point{vertices[i].x, vertices[i].y});
        return corners;
    }
    // The right edge of the last glyph recorded.
    float LastGlyphRight() const
    {
        const std::vector<Vertex>& vertices = renderer->Commands().Vertices();
        return vertices.empty() ? 0.0f : vertices[vertices.size() - 3].x;
    }
    size_t GlyphCount() const { return renderer->Commands().Vertices().size() / 4; }
    // Starts a new frame, so that the command list holds only what follows.
    void NewFrame() { renderer->BeginFrame(); }

    std::filesystem::path root;
    std::unique_ptr<ResourceManager> manager;
};

} // namespace QOR::GraphicsTest
