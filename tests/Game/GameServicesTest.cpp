#include "Foundation/Config/CVars.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Game/Game.h"
#include "Game/GameServices.h"
#include "Objects/SceneTestSupport.h"
#include "Platform/MessageBox.h"
#include "Platform/WebPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace QOR::ObjectsTest {
namespace {

// The window as the tests see it: a desktop of any size, the video modes asked for, and an end of
// the program that only counts.
struct FakeWindow {
    Point desktop{1920, 1080};
    int32_t fullscreenState = -1;
    std::vector<std::string> modes;
    int endRequests = 0;
};
FakeWindow window;

const WindowPort kFakeWindowPort{
    [](int32_t width, int32_t height, bool fullscreen) {
        window.modes.push_back(std::to_string(width) + "x" + std::to_string(height) + (fullscreen ? " full" : ""));
        window.fullscreenState = fullscreen ? 1 : 0;
    },
    [] { return window.desktop; },
    [] { return window.fullscreenState; },
    [] { return Point{1200, 797}; },
    [] { return Point{1542, 1024}; },
    [] { ++window.endRequests; },
};

int answer = kAnswerNo;
std::string asked;
int AnswerBox(const char* text, const char*, int, int)
{
    asked = text;
    return answer;
}

std::vector<std::string> launched;
bool Launch(const std::string& address)
{
    launched.push_back(address);
    return true;
}

class ServicesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        window = FakeWindow();
        SetWindowPort(&kFakeWindowPort);
        GameServices::ForgetChosenWindowSize();
        Platform::SetMessageBoxAnswerHook(&AnswerBox);
        answer = kAnswerNo;
        asked.clear();
        for (const char* event : {"ResolutionChanged", "DifficultyChanged"})
            game.RegisterGlobalEvent(event, &game);
    }
    void TearDown() override
    {
        game.MutableReceivedEvents().clear();
        Platform::SetMessageBoxAnswerHook(nullptr);
        SetWindowPort(nullptr);
        GameServices::ForgetChosenWindowSize();
        SceneTest::TearDown();
    }
    // The global events the Game received since the last call, as "name(argument)".
    std::string Announced()
    {
        std::string text;
        for (const EventCall& call : game.GetReceivedEvents())
            text += (text.empty() ? "" : " ") + std::string(call.name.c_str()) + "(" + call.argument.ToString() + ")";
        game.MutableReceivedEvents().clear();
        return text;
    }
    std::string Modes()
    {
        std::string text;
        for (const std::string& mode : window.modes)
            text += (text.empty() ? "" : ", ") + mode;
        window.modes.clear();
        return text;
    }
};

TEST_F(ServicesTest, WindowSizeForTheDesktop)
{
    struct Case {
        Point desktop;
        Point chosen;
    };
    const Case cases[] = {
        {{1920, 1080}, {1600, 900}},
        {{1366, 768}, {1280, 720}},
        {{1280, 1024}, {1152, 768}}, // sizes as wide as the desktop do not fit
        {{1280, 800}, {1152, 768}},
        {{2560, 1440}, {1600, 900}},
        {{641, 481}, {640, 480}},
    };
    for (const Case& c : cases) {
        window.desktop = c.desktop;
        const Point chosen = GameServices::ChooseWindowResolution();
        EXPECT_EQ(chosen.x, c.chosen.x) << c.desktop.x << "x" << c.desktop.y;
        EXPECT_EQ(chosen.y, c.chosen.y) << c.desktop.x << "x" << c.desktop.y;
    }
    EXPECT_EQ(asked, "");

    // Too small for every size: the player decides.
    window.desktop = Point{640, 1080};
    answer = kAnswerYes;
    EXPECT_EQ(GameServices::ChooseWindowResolution().x, 640.0f);
    EXPECT_NE(asked.find("The resolution of your screen is not supported"), std::string::npos);
    EXPECT_EQ(window.endRequests, 0);
    answer = kAnswerNo;
    GameServices::ChooseWindowResolution();
    EXPECT_EQ(window.endRequests, 1);
}

TEST_F(ServicesTest, SetResolutionChoosesOncePerRunAndAnnouncesTheSize)
{
    game.ClearDirty();
    game.SetResolution(0, 0, true);
    EXPECT_EQ(Modes(), "1920x1080 full");
    EXPECT_EQ(Announced(), "ResolutionChanged(1920;1080)");
    EXPECT_TRUE(game.GetFullscreen());

    game.SetResolution(0, 0, false);
    EXPECT_EQ(Modes(), "1600x900");
    EXPECT_FALSE(game.GetFullscreen());
    // The desktop changing later in the run is not seen by the window size, only by fullscreen.
    window.desktop = Point{1366, 768};
    game.SetResolution(0, 0, false);
    game.SetResolution(0, 0, true);
    EXPECT_EQ(Modes(), "1600x900, 1366x768 full");
    game.SetResolution(800, 0, false);
    EXPECT_EQ(Modes(), "800x0");
    EXPECT_EQ(Announced(), "ResolutionChanged(1600;900) ResolutionChanged(1600;900) ResolutionChanged(1366;768) "
                           "ResolutionChanged(800;0)");
    EXPECT_FALSE(game.IsDirty()) << "the fullscreen setting is a profile setting";
}

TEST_F(ServicesTest, SetFullscreenChangesOnlyWhatDiffers)
{
    struct Case {
        int32_t windowState;
        bool gameSetting;
        bool value;
        const char* modes;
    };
    const Case cases[] = {
        {1, true, true, ""},
        {-1, true, true, ""}, // a renderer without a video mode counts as fullscreen
        {0, false, false, ""},
        {1, true, false, "1600x900"},
        {0, true, true, "1920x1080 full"},
        {1, false, true, "1920x1080 full"},
        {-1, true, false, "1600x900"},
    };
    for (const Case& c : cases) {
        window.fullscreenState = c.windowState;
        game.SetFullscreenSetting(c.gameSetting);
        game.SetFullscreen(c.value);
        EXPECT_EQ(Modes(), c.modes) << c.windowState << " " << c.gameSetting << " " << c.value;
        EXPECT_EQ(!Announced().empty(), *c.modes != '\0');
        EXPECT_EQ(game.GetFullscreen(), c.value);
    }
}

TEST_F(ServicesTest, DifficultyIsAnnouncedEveryTime)
{
    game.ClearDirty();
    game.SetDifficulty(2);
    game.SetDifficulty(2);
    EXPECT_EQ(game.GetDifficulty(), 2);
    EXPECT_TRUE(game.IsDirty());
    EXPECT_EQ(Announced(), "DifficultyChanged(2) DifficultyChanged(2)");
}

TEST_F(ServicesTest, SizesAreTheRenderersAsPoints)
{
    EXPECT_EQ(game.GetWindowSize().x, 1200.0f);
    EXPECT_EQ(game.GetWindowSize().y, 797.0f);
    EXPECT_EQ(game.GetResolution().x, 1542.0f);
    EXPECT_EQ(game.GetResolution().y, 1024.0f);
}

TEST_F(ServicesTest, OnlyWebAddressesReachTheBrowser)
{
    launched.clear();
    Platform::SetWebPageLauncher(&Launch);
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/page?x=1", true},
        {"HTTP://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https://example.com/a b", false},
        {"--help", false},
        {"", false},
    };
    for (const Case& c : cases) {
        launched.clear();
        const std::string reports = FileTests::CaptureReports([&] { game.OpenWebsite(c.address); });
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u) << c.address;
        EXPECT_EQ(reports.find("Refused to open") != std::string::npos, !c.opened) << c.address << reports;
    }
    Platform::SetWebPageLauncher(nullptr);
}

// The user's pictures folder in the test's own folder, with no user-dirs file to point elsewhere.
class PicturesTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        const char* config = std::getenv("XDG_CONFIG_HOME");
        oldConfig = config ? config : "";
        hadConfig = config != nullptr;
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        oldName = cvGameName.Get();
        cvGameName.Set("Hidden: Lamps!");
        pictures = folder + "/user/Pictures/Hidden Lamps/";
        source = folder + "/shot.png";
        FileTests::WriteBytes(source, "new picture");
    }
    void TearDown() override
    {
        cvGameName.Set(oldName);
        if (hadConfig)
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        ServicesTest::TearDown();
    }

    std::string oldConfig;
    bool hadConfig = false;
    std::string oldName;
    std::string pictures;
    std::string source;
};

TEST_F(PicturesTest, CopiesOnlyUnderAPlainNameAndKeepsWhatIsThere)
{
    struct Case {
        const char* name;
        const char* there; // the picture of that name already there, or null
        bool overwrite;
        bool copied;
        const char* warning;
    };
    const Case cases[] = {
        {"shot.png", nullptr, false, true, ""},
        {"shot.png", "player's own", false, false, "exists already and was kept"},
        {"shot.png", "player's own", true, true, ""},
        {"../escape.png", nullptr, false, false, "is not a plain file name"},
        {"sub/inner.png", nullptr, false, false, "is not a plain file name"},
        {"..", nullptr, true, false, "is not a plain file name"},
        {".", nullptr, true, false, "is not a plain file name"},
        {"", nullptr, true, false, "is not a plain file name"},
        {"back\\slash.png", nullptr, false, false, "is not a plain file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder + "/user/Pictures");
        if (c.there) {
            std::filesystem::create_directories(pictures);
            FileTests::WriteBytes(pictures + c.name, c.there);
        }
        bool copied = false;
        const std::string reports =
            FileTests::CaptureReports([&] { copied = game.CopyToMyPictures(source, c.name, c.overwrite); });
        EXPECT_EQ(copied, c.copied);
        if (*c.warning) {
            EXPECT_NE(reports.find(c.warning), std::string::npos) << reports;
        } else {
            EXPECT_EQ(reports, "");
        }
        if (c.copied || c.there) {
            EXPECT_EQ(FileTests::ReadBytes(pictures + c.name), c.copied ? "new picture" : c.there);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/user/Pictures/escape.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/user/Pictures/sub"));
}

TEST_F(PicturesTest, AFailedCopyOverAnOlderPictureIsAFailure)
{
    std::filesystem::create_directories(pictures);
    FileTests::WriteBytes(pictures + "shot.png", "player's own");
    bool copied = true;
    const std::string reports = FileTests::CaptureReports(
        [&] { copied = game.CopyToMyPictures(folder + "/no such picture.png", "shot.png", true); });
    EXPECT_FALSE(copied);
    EXPECT_NE(reports.find("source file not found"), std::string::npos) << reports;
    EXPECT_EQ(FileTests::ReadBytes(pictures + "shot.png"), "player's own");
}

TEST_F(PicturesTest, AFolderThatCannotBeMadeCostsOnlyTheCopy)
{
    // A file where the pictures folder should be.
    std::filesystem::create_directories(folder + "/user");
    FileTests::WriteBytes(folder + "/user/Pictures", "not a folder");
    bool copied = true;
    const std::string reports = FileTests::CaptureReports([&] { copied = game.CopyToMyPictures(source, "a.png", false); });
    EXPECT_FALSE(copied);
    EXPECT_NE(reports.find("cannot be made"), std::string::npos) << reports;
}

TEST_F(ServicesTest, TextFilesAreReadWhole)
{
    const std::string path = folder + "/notes.txt";
    FileTests::WriteBytes(path, "first line\nsecond line\n");
    EXPECT_EQ(game.LoadTextFile(path), "first line\nsecond line\n");
    std::string text = "unchanged";
    const std::string reports = FileTests::CaptureReports([&] { text = game.LoadTextFile(folder + "/none.txt"); });
    EXPECT_EQ(text, "");
    EXPECT_NE(reports.find("Could not open file {" + folder + "/none.txt} (mode rt)"), std::string::npos) << reports;
}

} // namespace
} // namespace QOR::ObjectsTest
