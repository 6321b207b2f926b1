#include "Game/GameSounds.h"

#include "Foundation/Config/CVars.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Sound/SoundTestFiles.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/Sequence.h"
#include "Records/CompiledCode.h"
#include "Resources/ResourceManager.h"
#include "Resources/ResourceTestSupport.h"
#include "Resources/SoundResource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using SoundSystem::Instance;
using SoundSystem::SoundData;

// One "sounds.xml" entry as the file writes it.
struct Entry {
    std::string name;
    std::string file;
    std::vector<std::string> tags;
    std::string duration;
    std::string options; // the fields inside "Options", or nothing
};

std::string SoundsXml(const std::vector<Entry>& entries)
{
    std::string text = "<Sounds type=\"eastl::vector&lt;SoundDescriptor&gt;\">";
    if (!entries.empty())
        text += "<elements count=\"" + std::to_string(entries.size()) + "\">";
    for (const Entry& e : entries) {
        text += "<e><SoundDescriptor><Name type=\"Symbol\"><![CDATA[" + e.name + "]]></>";
        text += "<Filename type=\"Symbol\"><![CDATA[" + e.file + "]]></>";
        text += "<Tags type=\"eastl::vector<Symbol>\">";
        if (!e.tags.empty()) {
            text += "<elements count=\"" + std::to_string(e.tags.size()) + "\">";
            for (const std::string& tag : e.tags)
                text += "<e><![CDATA[" + tag + "]]></>";
            text += "</>";
        }
        text += "</>";
        if (!e.duration.empty())
            text += "<Duration type=\"double\">" + e.duration + "</>";
        if (!e.options.empty())
            text += "<Options type=\"SoundOptions\">" + e.options + "</>";
        text += "</></>";
    }
    if (!entries.empty())
        text += "</>";
    return "<root>" + text + "</></>";
}

// A per-user folder and a data root of the test's own, a sound system without a device (the lists
// work the same, nothing is heard), and the named sounds over a resource manager.
class GameSoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = FileTests::MakeTestFolder();
        user = std::make_unique<ResourceTest::UserFolderScope>((folder + "/user").c_str());
        const SoundTest::Bytes wav = SoundTest::MakeWav(2, SoundTest::CountingStereo(4000));
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
            FileTests::WriteBytes(folder + "/" + name, std::string(wav.begin(), wav.end()));
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder + "/");
        sounds.SetLoadingScreenHook([this] { ++loadingScreens; });
        savedFadeSpeed = cvMusicFadeSpeed.Get();
    }
    void TearDown() override
    {
        cvMusicFadeSpeed.Set(savedFadeSpeed);
        sounds.Clear();
        manager.reset();
    }

    void Load(const std::vector<Entry>& entries)
    {
        FileTests::WriteBytes(folder + "/sounds.xml", SoundsXml(entries));
        sounds.LoadSoundDescriptors(*manager);
    }
    // The four test sounds, plain.
    void LoadPlain()
    {
        Load({{"A", "a.wav", {}, "", ""}, {"B", "b.wav", {}, "", ""}, {"C", "c.wav", {}, "", ""},
            {"D", "d.wav", {}, "", "<DefaultVolume>0.5</><Unique>true</>"}});
    }
    SoundData* Sample(const char* name) { return sounds.FindSoundQuietly(name)->GetSample(); }
    Instance* Last(const char* name)
    {
        SoundData* sample = Sample(name);
        return sample ? sample->LastInstance() : nullptr;
    }

    SoundSystem::SoundSystem system;
    std::string folder;
    std::unique_ptr<ResourceTest::UserFolderScope> user;
    std::unique_ptr<ResourceManager> manager;
    GameSounds sounds;
    int loadingScreens = 0;
    float savedFadeSpeed = 1.0f;
};

TEST_F(GameSoundsTest, SoundsXmlIsReadWithTagsDurationsAndOptions)
{
    // The first file sits in a sub-folder: content names are lower-cased below the root.
    std::filesystem::create_directories(folder + "/sfx");
    std::filesystem::copy_file(folder + "/a.wav", folder + "/sfx/door.wav");
    Load({{"Door", "Sfx/Door.WAV", {"Ambient", "doors"}, "2.5", "<Preload>true</><DefaultVolume>0.25</>"},
        {"Wind", "b.wav", {"AMBIENT"}, "", "<Unique>true</><StreamingBehavior>2</>"},
        {"Bell", "c.wav", {}, "7", ""}});
    ASSERT_EQ(sounds.GetDescriptors().size(), 3u);

    const SoundDescriptor& door = sounds.GetDescriptors()[0];
    EXPECT_STREQ(door.Name.c_str(), "Door");
    EXPECT_STREQ(door.Filename.c_str(), "Sfx/Door.WAV");
    EXPECT_EQ(door.Tags, (std::vector<Symbol>{Symbol::Intern("Ambient"), Symbol::Intern("doors")}));
    EXPECT_DOUBLE_EQ(door.Duration, 2.5);
    EXPECT_EQ(door.Options, (SoundOptions{false, 0, true, 0.25f}));
    EXPECT_EQ(sounds.GetDescriptors()[1].Options, (SoundOptions{true, 2, false, 1.0f}));
    // Absent fields keep their defaults.
    EXPECT_TRUE(sounds.GetDescriptors()[2].Tags.empty());
    EXPECT_EQ(sounds.GetDescriptors()[2].Options, SoundOptions{});
    EXPECT_DOUBLE_EQ(sounds.GetDescriptors()[1].Duration, 0.0);

    // Each name has its resource, with the descriptor's name and options.
    Resource::Sound* wind = sounds.FindSoundQuietly("Wind");
    ASSERT_NE(wind, nullptr);
    EXPECT_STREQ(wind->GetSoundName().c_str(), "Wind");
    EXPECT_EQ(wind->GetOptions(), sounds.GetDescriptors()[1].Options);
    EXPECT_EQ(wind->GetPath(), folder + "/b.wav");
    EXPECT_EQ(wind->GetState(), Resource::State::Ready);
    // Without Preload nothing is loaded until the first play.
    EXPECT_EQ(wind->GetSample(), nullptr);
    EXPECT_NE(sounds.FindSoundQuietly("Door")->GetSample(), nullptr);

    EXPECT_EQ(sounds.GetSoundTags("Door"), door.Tags);
    EXPECT_DOUBLE_EQ(sounds.GetSoundLength("Bell"), 7.0);
    EXPECT_DOUBLE_EQ(sounds.GetSoundLength("Nothing"), 0.0);
    // Tags match whatever their case, in file order.
    EXPECT_EQ(sounds.GetSoundsByTag("ambient"), (std::vector<Symbol>{Symbol::Intern("Door"), Symbol::Intern("Wind")}));
    EXPECT_TRUE(sounds.GetSoundsByTag("bells").empty());
    EXPECT_EQ(sounds.FindSoundDescriptor("Bell"), &sounds.GetDescriptors()[2]);
    EXPECT_EQ(sounds.FindSoundDescriptor("bell"), nullptr);
}

TEST_F(GameSoundsTest, APreloadedSoundLoadsItsSampleWithTheTable)
{
    Load({{"A", "a.wav", {}, "", "<Preload>true</>"}, {"B", "b.wav", {}, "", ""}});
    EXPECT_NE(Sample("A"), nullptr);
    EXPECT_EQ(Sample("B"), nullptr);
}

TEST_F(GameSoundsTest, ReadingAgainReplacesTheTableAndStopsEverything)
{
    LoadPlain();
    sounds.PlaySound("A", 1.0f, true);
    sounds.PlayMusic("B");
    Instance* a = Last("A");
    Instance* b = Last("B");
    // Held here, so that emptying the table does not unload them and their instances stay to be seen.
    ResourceRef holdA(sounds.FindSoundQuietly("A"));
    ResourceRef holdB(sounds.FindSoundQuietly("B"));
    Load({{"Z", "c.wav", {}, "", ""}});
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_EQ(sounds.GetCurrentMusic(), nullptr);
    EXPECT_EQ(sounds.FindSoundQuietly("A"), nullptr);
    EXPECT_NE(sounds.FindSoundQuietly("Z"), nullptr);
    ASSERT_EQ(sounds.GetDescriptors().size(), 1u);
}

TEST_F(GameSoundsTest, TheLoadingScreenIsDrawnEveryFiftyEntries)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 120; ++i)
        entries.push_back({std::string("s").append(std::to_string(i)), "a.wav", {}, "", ""});
    Load(entries);
    EXPECT_EQ(loadingScreens, 3);
    EXPECT_EQ(sounds.GetDescriptors().size(), 120u);
}

TEST_F(GameSoundsTest, DamagedOrMissingFilesLeaveAnEmptyTable)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    LoadPlain();
    struct Case {
        const char* name;
        const char* text; // null: no file at all
        const char* report;
    } cases[] = {
        {"no file", nullptr, "Could not open file {"},
        {"not tagged text", "<root><Sounds>", "Error parsing XML"},
        {"no Sounds field", "<root><Other>1</></>", ""},
        {"Sounds not a list", "<root><Sounds><![CDATA[x]]></></>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder + "/sounds.xml");
        if (c.text)
            FileTests::WriteBytes(folder + "/sounds.xml", c.text);
        const std::string reports = FileTests::CaptureReports([&] { sounds.LoadSoundDescriptors(*manager); });
        EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        EXPECT_TRUE(sounds.GetDescriptors().empty());
        EXPECT_EQ(sounds.FindSoundQuietly("A"), nullptr);
    }
}

TEST_F(GameSoundsTest, AFileHeldAsAnotherKindIsNoSound)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    ResourceRef image = manager->GetImage("a.wav");
    std::string reports = FileTests::CaptureReports([&] { LoadPlain(); });
    EXPECT_NE(reports.find("Could not get sound `a.wav`"), std::string::npos) << reports;
    EXPECT_EQ(sounds.FindSoundQuietly("A"), nullptr);
    EXPECT_NE(sounds.FindSoundQuietly("B"), nullptr);
}

TEST_F(GameSoundsTest, NamedSoundsPlayPauseStopAndSeek)
{
    LoadPlain();
    sounds.PlaySound("A", 0.75f, true);
    Instance* a = Last("A");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetGroup()->name.c_str(), "sounds");
    EXPECT_TRUE(a->IsLooped());
    EXPECT_FLOAT_EQ(a->Volume(), 0.75f);
    EXPECT_TRUE(sounds.IsSoundPlaying("A"));

    sounds.PauseSound("A", true);
    EXPECT_TRUE(a->IsPaused());
    EXPECT_FALSE(sounds.IsSoundPlaying("A"));
    sounds.PauseSound("A", false);
    EXPECT_TRUE(sounds.IsSoundPlaying("A"));

    EXPECT_FLOAT_EQ(sounds.GetSoundPosition("A"), 0.0f);
    sounds.SeekSound("A", 0.05f);
    EXPECT_EQ(a->Position(), 2204u); // 0.05 s of interleaved stereo at 22050 Hz, on a whole frame
    EXPECT_NEAR(sounds.GetSoundPosition("A"), 0.05f, 1e-4f);

    sounds.SetSoundVolume("A", 0.3f);
    EXPECT_FLOAT_EQ(a->Volume(), 0.3f);
    sounds.StopSound("A");
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(sounds.IsSoundPlaying("A"));

    // A sound never played has no instance: no position, nothing to seek.
    EXPECT_FLOAT_EQ(sounds.GetSoundPosition("B"), 0.0f);
    sounds.SeekSound("B", 1.0f);
    EXPECT_FALSE(sounds.IsSoundPlaying("B"));
}

TEST_F(GameSoundsTest, DefaultVolumeAndUniqueComeFromTheFile)
{
    LoadPlain();
    sounds.PlaySound("D", -1.0f, false);
    Instance* first = Last("D");
    EXPECT_FLOAT_EQ(first->Volume(), 0.5f);
    sounds.SetSoundVolume("D", 0.9f);
    EXPECT_FLOAT_EQ(first->Volume(), 0.9f);
    sounds.SetSoundVolume("D", -1.0f);
    EXPECT_FLOAT_EQ(first->Volume(), 0.5f);
    sounds.PlaySound("D", 1.0f, false);
    EXPECT_EQ(Sample("D")->Instances().size(), 1u);
}

TEST_F(GameSoundsTest, UnknownNamesWarnAndChangeNothing)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    LoadPlain();
    sounds.PlayMusic("A");
    sounds.PlayMusic("B"); // a switch under way
    sounds.PlaySound("C", 1.0f, false);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* report;
    } cases[] = {
        {"PlaySound", [&] { sounds.PlaySound("Missing", 1.0f, false); }, "Could not find sound `Missing`"},
        {"PauseSound", [&] { sounds.PauseSound("Missing", true); }, "Could not find sound `Missing`"},
        {"StopSound", [&] { sounds.StopSound("Missing"); }, "Could not find sound `Missing`"},
        {"SetSoundVolume", [&] { EXPECT_FALSE(sounds.SetSoundVolume("Missing", 0.0f)); }, "Could not find sound"},
        {"GetSoundPosition", [&] { EXPECT_EQ(sounds.GetSoundPosition("Missing"), -1.0f); }, "Could not find sound"},
        {"SeekSound", [&] { sounds.SeekSound("Missing", 1.0f); }, "Could not find sound `Missing`"},
        {"IsSoundPlaying", [&] { EXPECT_FALSE(sounds.IsSoundPlaying("Missing")); }, "Could not find sound"},
        {"PlayMusic", [&] { sounds.PlayMusic("Missing"); }, "Could not find sound `Missing`"},
        {"null name", [&] { sounds.PlaySound(nullptr, 1.0f, false); }, "Could not find sound ``"},
        {"GetSoundTags", [&] { EXPECT_TRUE(sounds.GetSoundTags("Missing").empty()); }, "No sound named `Missing`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reports = FileTests::CaptureReports(c.call);
        EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        // The music switch goes on and the playing sound is untouched.
        EXPECT_EQ(sounds.GetCurrentMusicName(), Symbol::Intern("A"));
        EXPECT_EQ(sounds.GetQueuedMusicName(), Symbol::Intern("B"));
        EXPECT_TRUE(sounds.IsSoundPlaying("C"));
        EXPECT_EQ(Sample("C")->Instances().size(), 1u);
    }
}

TEST_F(GameSoundsTest, ARandomSoundOfATagFollowsTheEnginesGenerator)
{
    Load({{"A", "a.wav", {"Drip"}, "", ""}, {"B", "b.wav", {"noise"}, "", ""}, {"C", "c.wav", {"DRIP"}, "", ""}});
    for (unsigned seed : {1u, 2u, 7u, 1234u}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        const char* expected = Random() % 2 == 0 ? "A" : "C";
        SeedRandom(seed);
        EXPECT_STREQ(sounds.PlayRandomSound("drip", -1.0f, false).c_str(), expected);
        EXPECT_TRUE(sounds.IsSoundPlaying(expected));
        EXPECT_STREQ(Last(expected)->GetGroup()->name.c_str(), "sounds");
    }
    EXPECT_TRUE(sounds.PlayRandomSound("none", 1.0f, false).empty());
    EXPECT_EQ(Sample("B"), nullptr);
}

TEST_F(GameSoundsTest, StopAllSoundsKeepsTheMusicRecorded)
{
    LoadPlain();
    sounds.PlaySound("A", 1.0f, true);
    sounds.PlayMusic("B");
    sounds.StopAllSounds(false);
    EXPECT_FALSE(Last("A")->IsPlaying());
    EXPECT_TRUE(Last("B")->IsPlaying());
    sounds.StopAllSounds(true);
    EXPECT_FALSE(Last("B")->IsPlaying());
    EXPECT_EQ(sounds.GetCurrentMusicName(), Symbol::Intern("B"));
    // Asking for the recorded track again is heard.
    sounds.PlayMusic("B");
    EXPECT_TRUE(Last("B")->IsPlaying());
    EXPECT_STREQ(Last("B")->GetGroup()->name.c_str(), "music");
}

// SoundFade effects and SoundEnd waits reach the sounds through the Game: its own table serves them.
TEST_F(GameSoundsTest, TheGamesEffectsAndWaitsReachItsTable)
{
    Game game;
    FileTests::WriteBytes(folder + "/sounds.xml", SoundsXml({{"A", "a.wav", {}, "", "<DefaultVolume>0.4</>"}}));
    game.GetSounds().LoadSoundDescriptors(*manager);
    EXPECT_FALSE(game.IsSoundPlaying("A"));
    game.GetSounds().PlaySound("A", 1.0f, false);
    EXPECT_TRUE(game.IsSoundPlaying("A"));
    game.SetSoundVolume("A", -1.0f);
    EXPECT_FLOAT_EQ(game.GetSounds().FindSoundQuietly("A")->GetSample()->LastInstance()->Volume(), 0.4f);
    game.ClearDirty();
    game.SetMusicVolume(0.25f);
    EXPECT_TRUE(game.IsDirty());
    EXPECT_FLOAT_EQ(system.GetGroupVolume("music"), 0.25f);
    game.GetSounds().Clear();
}

TEST_F(GameSoundsTest, GroupVolumesFollowTheProfileSettings)
{
    sounds.SetMusicVolume(0.3f);
    sounds.SetGlobalSoundVolume(0.7f);
    EXPECT_FLOAT_EQ(system.GetGroupVolume("music"), 0.3f);
    EXPECT_FLOAT_EQ(system.GetGroupVolume("sounds"), 0.7f);
    EXPECT_FLOAT_EQ(sounds.GetMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(sounds.GetGlobalSoundVolume(), 0.7f);
}

// The music channel's cross-fade over fixed frames of 0.1 s at cvMusicFadeSpeed 1. The expected
// levels follow the fade's own arithmetic: a double step stored as a float each frame.
TEST_F(GameSoundsTest, MusicCrossFadesOverFixedSteps)
{
    cvMusicFadeSpeed.Set(1.0f);
    LoadPlain();
    sounds.PlayMusic("A");
    Instance* a = Last("A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsLooped());
    EXPECT_STREQ(a->GetGroup()->name.c_str(), "music");
    EXPECT_FLOAT_EQ(a->Volume(), 1.0f);
    // Playing at full level: updates change nothing.
    sounds.UpdateMusic(0.1);
    EXPECT_FLOAT_EQ(sounds.GetMusicFade(), 1.0f);
    sounds.PlayMusic("A");
    EXPECT_EQ(Sample("A")->Instances().size(), 1u);

    sounds.PlayMusic("B");
    EXPECT_EQ(sounds.GetQueuedMusicName(), Symbol::Intern("B"));
    float level = 1.0f;
    int frames = 0;
    while (sounds.GetQueuedMusic() && frames < 20) {
        sounds.UpdateMusic(0.1);
        ++frames;
        level = float(double(level) - 0.1);
        if (level > 0.0f) {
            EXPECT_FLOAT_EQ(sounds.GetMusicFade(), level) << frames;
            EXPECT_FLOAT_EQ(a->Volume(), level) << frames;
            EXPECT_TRUE(a->IsPlaying());
        }
    }
    // Ten frames fade A out; the frame that reaches 0 stops it and starts B, already raised to 0.1.
    EXPECT_EQ(frames, 10);
    EXPECT_FALSE(a->IsPlaying());
    Instance* b = Last("B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_TRUE(b->IsLooped());
    EXPECT_EQ(sounds.GetCurrentMusicName(), Symbol::Intern("B"));
    EXPECT_FLOAT_EQ(sounds.GetMusicFade(), 0.1f);
    EXPECT_FLOAT_EQ(b->Volume(), 0.1f);
    // Nine more bring B to full level, and it stays there.
    for (int i = 0; i < 9; ++i)
        sounds.UpdateMusic(0.1);
    EXPECT_FLOAT_EQ(sounds.GetMusicFade(), 1.0f);
    EXPECT_FLOAT_EQ(b->Volume(), 1.0f);
    sounds.UpdateMusic(0.1);
    EXPECT_FLOAT_EQ(sounds.GetMusicFade(), 1.0f);
}

TEST_F(GameSoundsTest, AskingForTheCurrentTrackCallsASwitchOff)
{
    cvMusicFadeSpeed.Set(1.0f);
    LoadPlain();
    sounds.PlayMusic("A");
    sounds.PlayMusic("B");
    for (int i = 0; i < 4; ++i)
        sounds.UpdateMusic(0.1);
    const float reached = sounds.GetMusicFade();
    EXPECT_NEAR(reached, 0.6f, 1e-5f);
    sounds.PlayMusic("A");
    EXPECT_EQ(sounds.GetQueuedMusic(), nullptr);
    // A fades back up from where it was.
    sounds.UpdateMusic(0.1);
    EXPECT_FLOAT_EQ(sounds.GetMusicFade(), float(double(reached) + 0.1));
    EXPECT_FLOAT_EQ(Last("A")->Volume(), sounds.GetMusicFade());
    EXPECT_EQ(Sample("B"), nullptr);
}

TEST_F(GameSoundsTest, StopAndPauseMusic)
{
    LoadPlain();
    sounds.PlayMusic("A");
    sounds.PauseMusic(true);
    EXPECT_TRUE(Last("A")->IsPaused());
    sounds.PauseMusic(false);
    EXPECT_FALSE(Last("A")->IsPaused());
    sounds.PlayMusic("B");
    sounds.StopMusic();
    EXPECT_FALSE(Last("A")->IsPlaying());
    EXPECT_EQ(sounds.GetCurrentMusic(), nullptr);
    EXPECT_EQ(sounds.GetQueuedMusic(), nullptr);
    // Nothing is recorded: the next track starts at once.
    sounds.PlayMusic("C");
    EXPECT_EQ(sounds.GetCurrentMusicName(), Symbol::Intern("C"));
    EXPECT_TRUE(Last("C")->IsPlaying());
}

TEST_F(GameSoundsTest, SavedMusicIsRestoredByName)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    LoadPlain();
    sounds.RestoreCurrentMusic("A");
    sounds.RestoreQueuedMusic("B");
    EXPECT_EQ(sounds.GetCurrentMusicName(), Symbol::Intern("A"));
    EXPECT_EQ(sounds.GetQueuedMusicName(), Symbol::Intern("B"));
    // Nothing starts here: the saved instances do that.
    EXPECT_EQ(Sample("A"), nullptr);
    sounds.RestoreCurrentMusic("");
    EXPECT_EQ(sounds.GetCurrentMusicName(), Symbol::Intern("A"));
    const std::string reports = FileTests::CaptureReports([&] { sounds.RestoreQueuedMusic("Gone"); });
    EXPECT_NE(reports.find("Could not find sound `Gone`"), std::string::npos);
    EXPECT_EQ(sounds.GetQueuedMusic(), nullptr);
}

// The timed parts that use sounds by name, on the Game's real table rather than a stand-in: a fade
// sets the volume of the sound's playing instance, and a sequence's sound wait asks whether it still
// plays. "rain" loops with the default volume 0.4 of "sounds.xml".
class NamedSoundTiming : public GameSoundsTest {
protected:
    void SetUp() override
    {
        GameSoundsTest::SetUp();
        ASSERT_TRUE(CreateMainLuaState());
        CurrentGame = &game;
        FileTests::WriteBytes(folder + "/sounds.xml", SoundsXml({{"rain", "a.wav", {}, "", "<DefaultVolume>0.4</>"}}));
        game.GetSounds().LoadSoundDescriptors(*manager);
        auto hall = std::make_unique<Scene>();
        hall->SetName("Hall");
        hall->SetActive(true);
        auto object = std::make_unique<Object>();
        object->SetName("Actor");
        actor = game.AddScene(std::move(hall))->AddObject(std::move(object));
        game.GetSounds().PlaySound("rain", 0.8f, true);
    }
    void TearDown() override
    {
        game.GetSounds().Clear();
        CurrentGame = nullptr;
        CloseMainLuaHost();
        GameSoundsTest::TearDown();
    }
    Instance* Rain() { return game.GetSounds().FindSoundQuietly("rain")->GetSample()->LastInstance(); }

    Game game;
    Object* actor = nullptr;
};

TEST_F(NamedSoundTiming, AFadeMovesThePlayingInstanceAndNeverFallsToTheDefaultVolume)
{
    struct Case {
        const char* curve;
        std::vector<float> volumes; // after the start, then after each frame of 0.25 s
    };
    // The overshoot dips below silence at the middle (1 - 1.125): a volume below 0 would bring
    // back the default volume 0.4 for the rest of the fade.
    const Case cases[] = {
        {"Linear", {1.0f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {"Overshoot", {1.0f, 1.0f, 0.09375f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve);
        ASSERT_TRUE(actor->EnsureEffect("SoundFade", c.curve));
        Effect* fade = actor->FindEffect(c.curve);
        fade->SetParameter("Sound name", Property("rain"));
        fade->SetParameter("Interpolation", Property(c.curve));
        fade->Start();
        std::vector<float> volumes = {Rain()->Volume()};
        for (size_t frame = 1; frame < c.volumes.size(); ++frame) {
            actor->Update(0.25);
            volumes.push_back(Rain()->Volume());
        }
        for (size_t i = 0; i < c.volumes.size(); ++i)
            EXPECT_FLOAT_EQ(volumes[i], c.volumes[i]) << "frame " << i;
        EXPECT_FALSE(fade->Started);
        // The fade changes the volume only: the sound goes on.
        EXPECT_TRUE(game.IsSoundPlaying("rain"));
    }
}

TEST_F(NamedSoundTiming, ASoundWaitEndsWhenTheSoundStopsOrPausesOrIsUnknown)
{
    struct Case {
        const char* name; // the sound waited for
        std::function<void()> end;
        const char* report; // expected among the reports of the frame that ends the wait
    };
    const Case cases[] = {
        {"rain", [&] { game.GetSounds().StopSound("rain"); }, ""},
        {"rain", [&] { game.GetSounds().PauseSound("rain", true); }, ""},
        {"thunder", [] {}, "Could not find sound `thunder`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        game.GetSounds().PlaySound("rain", 0.8f, true);
        actor->StopSequence();
        actor->MutableSequences().clear();
        Sequence sequence;
        sequence.Name = Symbol::Intern("wait");
        sequence.Owner = actor;
        for (int type : {TimeEvents::SoundEnd, TimeEvents::Pause}) {
            SequencePoint point;
            point.Type = type;
            point.Arg0 = Property(c.name);
            point.Code = CompileScriptCode("return function(self) taken = (taken or 0) + 1 end");
            sequence.Points.push_back(std::move(point));
        }
        actor->MutableSequences().push_back(std::move(sequence));
        ASSERT_EQ(luaL_dostring(MainLuaHost().State(), "taken = 0"), LUA_OK);
        actor->StartSequence("wait");
        if (*c.report == '\0') {
            for (int frame = 0; frame < 3; ++frame)
                actor->Update(0.5);
            EXPECT_EQ(actor->GetCurrentSequencePointType(), TimeEvents::SoundEnd);
        }
        c.end();
        const std::string reports = FileTests::CaptureReports([&] { actor->Update(0.5); });
        EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        EXPECT_EQ(actor->GetCurrentSequencePointType(), TimeEvents::Pause);
        lua_getglobal(MainLuaHost().State(), "taken");
        EXPECT_EQ(lua_tonumber(MainLuaHost().State(), -1), 1.0);
        lua_pop(MainLuaHost().State(), 1);
    }
}

} // namespace
} // namespace QOR
