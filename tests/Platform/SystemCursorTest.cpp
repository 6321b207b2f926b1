#include "Platform/SystemCursor.h"

#include "CursorTestFiles.h"
#include "TestDisplay.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace QOR::Platform {
namespace {

using namespace QOR::CursorTest;

CursorImage SampleCursor()
{
    const Bytes file = MakeCursorFile({{EncodePng(SamplePicture()), 5, 3, 1, 1}});
    CursorImage image;
    EXPECT_EQ(ReadCursorFile(file.data(), file.size(), image, 32), CursorFileError::None);
    return image;
}

// A game's cursor calls can come after the window and SDL's video are gone (a Game outliving its
// renderer, one program opening and closing windows in turn): SDL's mouse then still points at the
// driver's functions, so every call must leave SDL alone.
TEST(SystemCursor, CallsAfterVideoIsQuitDoNothing)
{
    if (const std::string noDisplay = TestSupport::NoDisplayReason(); !noDisplay.empty())
        GTEST_SKIP() << noDisplay;
    const SystemCursorPort& port = SDLSystemCursorPort();
    const CursorImage image = SampleCursor();
    SDL_Window* window = SDL_CreateWindow("cursor", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Cursor* made = port.create(image);
    ASSERT_NE(made, nullptr) << SDL_GetError();
    port.set(made);
    port.show(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    port.show(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    port.show(true);
    port.show(false);
    port.set(made);
    port.set(nullptr);
    port.free(made); // already freed by the quit
    EXPECT_EQ(port.create(image), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
}

} // namespace
} // namespace QOR::Platform
