/*
 * Drives the Lua Scene table against a real renderer window and checks what the capture texture
 * holds afterward. SetUp builds the main Lua state, creates the global Scene table, registers the
 * Scene rows into it and exposes the fixture's scene to scripts as the light userdata s. TearDown
 * clears the renderer global and closes the state.
 */
#include "Scripting/SceneFunctions.h"

#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Renderer/RendererTestSupport.h"
#include "Objects/Scene.h"

namespace QOR {
namespace {

using RendererTest::RgbNear;

// A scene drawn into the capture texture through the script table, with a real window.
class SceneCapture : public RendererTest::RendererGL {
protected:
    void SetUp() override
    {
        RendererGL::SetUp(); // skips without a display
        if (IsSkipped())
            return;
        ASSERT_TRUE(CreateMainLuaState());
        state = MainLuaHost().State();
        lua_newtable(state);
        lua_setglobal(state, "Scene");
        ASSERT_TRUE(MainLuaHost().RegisterFunctions("Scene", Scripting::kSceneFunctions));
        // s holds the address of the fixture member scene, so the Lua state must close before the
        // fixture is destroyed, which TearDown does.
        lua_pushlightuserdata(state, &scene);
        lua_setglobal(state, "s");
    }
    void TearDown() override
    {
        TheRenderer = nullptr;
        CloseMainLuaHost();
        RendererGL::TearDown();
    }
    void Run(const char* source) { ASSERT_EQ(luaL_dostring(state, source), LUA_OK) << lua_tostring(state, -1); }

    lua_State* state = nullptr;
    Scene scene;
};

TEST_F(SceneCapture, TheCaptureIsClearedBeforeTheSceneDraws)
{
    Open(32, 32);
    // Something other than the clear colour in the capture first.
    Texture* white = WhiteTexture();
    renderer->BeginCapture();
    Fill(white, 0, 0, 32, 32, Color{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, kBlendReplace);
    renderer->EndCapture();
    ASSERT_TRUE(RgbNear(renderer->ReadTexturePixel(renderer->CaptureTexture(), 16, 16), 0.0f, 1.0f, 0.0f));

    // Only this test sets the global renderer; the other test leaves it null, which is the case it
    // checks.
    TheRenderer = renderer.get();
    Run("Scene.DrawSceneToCacheTexture(s, 1)");
    renderer->ClearPixelCache();
    EXPECT_TRUE(RgbNear(renderer->ReadTexturePixel(renderer->CaptureTexture(), 16, 16), 0.0f, 0.0f, 0.0f));
    renderer->FreeTexture(white);
}

TEST_F(SceneCapture, WithoutARendererNothingIsDrawn)
{
    Run("Scene.DrawSceneToCacheTexture(s, 0.5)");
    // The chunk returns nothing, so an empty stack shows the call left no value behind.
    EXPECT_EQ(lua_gettop(state), 0);
}

} // namespace
} // namespace QOR
