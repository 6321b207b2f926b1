// Whole games: a game of several scenes saved and loaded again, saves written as one set of files
// (a save cut short at any file leaves the previous one whole), definitions versus saves, the script
// folder, the "Create" event of a new game, playing sounds restored, and loads and exits asked for
// by scripts running at the end of the frame.
#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Files/SaveCommit.h"
#include "Foundation/Files/SaveFaultInjection.h"
#include "Foundation/Files/SaveKillTestSupport.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Sound/SoundTestFiles.h"
#include "Objects/SceneTestSupport.h"
#include "Resources/SoundResource.h"
#include "Social/ResultCallback.h"
#include "Social/SocialManager.h"
#include "Social/SocialModules.h"

#include <filesystem>
#include <map>
#include <string>

namespace QOR {
namespace {

using ObjectsTest::Journal;

// Writes "profile.xml" as the progress layer does: through the per-user file replacement.
class FileProgress : public GameProgress {
public:
    bool LoadProfileData(Game&) override
    {
        ++loads;
        return true;
    }
    bool SaveProfileData(Game& game) override
    {
        ObjectsTest::Note("profile");
        return FS::ReplaceFileAtomically(game.GetResourceManager()->GetProfileFolder() + "profile.xml",
            "<profile saves=\"" + std::to_string(++saves) + "\" />");
    }
    void ResetAchievements(Game&) override {}
    void WriteBaseAchievements(Serializer&) override {}
    void ReadBaseAchievements(Deserializer&) override {}
    void WriteTaskList(Serializer& out) override { out.WriteRaw("<TaskList><Tasks></></>"); }
    void ReadTaskList(Deserializer&) override {}
    void OnAchievementStatsReceived(Game&) override { ObjectsTest::Note("stats"); }

    int loads = 0;
    int saves = 0;
};

std::string& FaultyTarget()
{
    static std::string target;
    return target;
}

bool FailTheTarget(const std::string& path)
{
    return path == FaultyTarget();
}

// A game of several scenes: Locations with a hall (two objects) and the logos, and the cursors.
class WholeGame : public ObjectsTest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ObjectRegistry::Register("/", &game);
        game.SetProgress(std::make_unique<FileProgress>());
        Run("function InitializeGame() Note('init') end");
        locations = AddScene("Locations");
        hall = AddScene("Hall", locations);
        logos = AddScene("Logos", locations);
        cursors = AddScene("Cursors");
        lamp = AddObject(hall, "Lamp");
        AddObject(hall, "Door");
        lamp->SetProperty("lit", Property(true));
        hall->SetSize(Point{800.0f, 600.0f});
        game.SetLocationsScene(locations);
        game.SetCurrentLocation(hall);
        game.SetCursorsScene(cursors);
        game.SetCurrentProfileName("Player");
        game.SetNewGame(false);
        game.SetSaveDisabled(false);
        // Active, as a running game has them, so that events reach the hall's objects.
        locations->SetActive(true);
        hall->SetActive(true);
        game.Activate();
    }
    void TearDown() override
    {
        FS::FileReplacementSet::SetWriteFault(nullptr);
        game.SetProgress(nullptr);
        SceneTest::TearDown();
    }

    // Every scene's record, by path.
    std::map<std::string, std::string> Records()
    {
        std::map<std::string, std::string> records;
        records["/"] = Written(game);
        for (Scene* scene : {game.GetScene("/Locations/"), game.GetScene("/Locations/Hall/"),
                 game.GetScene("/Locations/Logos/"), game.GetScene("/Cursors/")}) {
            if (scene)
                records[scene->GetPath()] = Written(*scene);
        }
        return records;
    }
    // Every file of the profile folder, by name.
    std::map<std::string, std::string> SavedFiles()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(resources->GetProfileFolder()))
            files[entry.path().filename().string()] = FileTests::ReadBytes(entry.path().string());
        return files;
    }
    // The save files made definitions: the game's and each scene's.
    void SavesBecomeDefinitions()
    {
        WriteFile(dataRoot + "game.xml", FileTests::ReadBytes(SavePath("/")));
        for (const char* path : {"/Locations/", "/Locations/Hall/", "/Locations/Logos/", "/Cursors/"})
            WriteFile(DefinitionPath(path), FileTests::ReadBytes(SavePath(path)));
    }

    Scene* locations = nullptr;
    Scene* hall = nullptr;
    Scene* logos = nullptr;
    Scene* cursors = nullptr;
    Object* lamp = nullptr;
};

TEST_F(WholeGame, SavedGameLoadsBackRecordForRecord)
{
    game.SetItemSize(Point{80.0f, 64.0f});
    game.SetBlockInputCounter(2);
    hall->SetVisited(true);
    const auto before = Records();
    ASSERT_TRUE(game.SaveGame(true));
    EXPECT_TRUE(game.SaveStateExists());

    // Everything changes, then the save comes back.
    game.SetItemSize(Point{1.0f, 1.0f});
    game.SetBlockInputCounter(0);
    hall->SetSize(Point{1.0f, 1.0f});
    hall->SetVisited(false);
    lamp->SetProperty("lit", Property(false));
    Journal().clear();
    game.LoadGame(true);
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(game.GetCurrentLocation(), hall);
    EXPECT_TRUE(hall->IsLoaded());
    EXPECT_TRUE(logos->IsLoaded());
    EXPECT_EQ(game.GetCurrentProfileName(), "Player");
    EXPECT_EQ(Journal(), "init");
}

TEST_F(WholeGame, SaveCutShortAtAnyFileKeepsThePreviousSave)
{
    ASSERT_TRUE(game.SaveGame(true));
    const auto previousFiles = SavedFiles();
    const auto previousRecords = Records();
    // The game, four scenes, the profile and the marks of the saves: a save cut short at its marks
    // keeps the previous save too.
    ASSERT_EQ(previousFiles.size(), 7u);

    hall->SetSize(Point{10.0f, 10.0f});
    lamp->SetProperty("lit", Property(false));
    game.SetItemSize(Point{5.0f, 5.0f});
    const auto changedRecords = Records();
    FS::FileReplacementSet::SetWriteFault(&FailTheTarget);
    for (const auto& [name, bytes] : previousFiles) {
        FaultyTarget() = resources->GetProfileFolder() + name;
        std::string reports = FileTests::CaptureReports([&] { EXPECT_FALSE(game.SaveGame(true)) << name; });
        EXPECT_NE(reports.find(name), std::string::npos) << reports;
        // Not one file changed, and nothing was left beside them.
        EXPECT_EQ(SavedFiles(), previousFiles) << name;
    }
    FS::FileReplacementSet::SetWriteFault(nullptr);

    // The old save is whole and loads.
    game.LoadGame(true);
    EXPECT_EQ(Records(), previousRecords);
    EXPECT_NE(Records(), changedRecords);
}

// The save of a changed game is killed after each step of its commit in turn, and the recovery of
// the next start after each of its own steps; the game then loads either entirely as the old save or
// entirely as the new one, scene by scene, and nothing of the commit stays in the saves folder.
TEST_F(WholeGame, SaveKilledAtAnyStepLoadsAsTheOldSaveOrTheNewOneWhole)
{
    if (!FS::SaveFaults::Available())
        GTEST_SKIP() << "built without the crash points (QOR_SAVE_FAULT_INJECTION)";
    ASSERT_TRUE(game.SaveGame(true));
    const std::string saves = resources->GetSavesFolder();
    const FileTests::Tree oldFiles = FileTests::TreeOf(saves);
    const auto oldRecords = Records();
    // Three scenes, the Game's record and the profile change.
    auto change = [&] {
        hall->SetSize(Point{10.0f, 10.0f});
        lamp->SetProperty("lit", Property(false));
        cursors->SetSize(Point{20.0f, 20.0f});
        logos->SetVisited(true);
        game.SetItemSize(Point{5.0f, 5.0f});
    };
    ASSERT_FALSE(FileTests::KilledInChild([&] {
        change();
        game.SaveGame(false);
    }));
    const FileTests::Tree newFiles = FileTests::TreeOf(saves);
    game.LoadGame(true);
    const auto newRecords = Records();
    ASSERT_NE(newRecords, oldRecords);
    FileTests::Restore(saves, oldFiles);
    game.LoadGame(true);
    ASSERT_EQ(Records(), oldRecords);

    // Every scene's record is the old one or the new one, and all are from the same save.
    auto expectOneSave = [&](const std::string& when) {
        const auto loaded = Records();
        size_t fromOld = 0;
        size_t fromNew = 0;
        for (const auto& [path, record] : loaded) {
            const bool isOld = record == oldRecords.at(path);
            const bool isNew = record == newRecords.at(path);
            EXPECT_TRUE(isOld || isNew) << when << ": " << path << " is from neither save:\n" << record;
            fromOld += isOld && !isNew;
            fromNew += isNew && !isOld;
        }
        EXPECT_TRUE(fromOld == 0 || fromNew == 0)
            << when << ": " << fromOld << " scenes from the old save, " << fromNew << " from the new one";
        const FileTests::Tree files = FileTests::TreeOf(saves);
        EXPECT_TRUE(files == (fromNew > 0 ? newFiles : oldFiles)) << when << ":\n" << FileTests::Describe(files);
        return fromNew > 0;
    };

    bool sawOld = false;
    bool sawNew = false;
    for (long step = 1;; ++step) {
        FileTests::Restore(saves, oldFiles);
        const bool killed = FileTests::KilledInChild([&] {
            change();
            FS::SaveFaults::KillAfterSteps(step);
            game.SaveGame(false);
        });
        if (!killed)
            break;
        const FileTests::Tree afterKill = FileTests::TreeOf(saves);
        for (long recoveryStep = 1;; ++recoveryStep) {
            FileTests::Restore(saves, afterKill);
            const bool recoveryKilled = FileTests::KilledInChild([&] {
                FS::SaveFaults::KillAfterSteps(recoveryStep);
                FS::RecoverSaveFolder(saves);
            });
            FileTests::CaptureReports([&] { FS::RecoverSaveFolder(saves); });
            game.LoadGame(true);
            const bool isNew = expectOneSave("save killed after step " + std::to_string(step) +
                                             ", recovery after step " + std::to_string(recoveryStep));
            (isNew ? sawNew : sawOld) = true;
            if (!recoveryKilled)
                break;
        }
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST_F(WholeGame, ScenesOfAFailedSaveAreWrittenByTheNextOne)
{
    ASSERT_TRUE(game.SaveGame(true));
    hall->SetSize(Point{10.0f, 10.0f});
    cursors->SetSize(Point{10.0f, 10.0f});
    const std::string hallFile = SavePath("/Locations/Hall/");
    const std::string old = FileTests::ReadBytes(hallFile);

    // The cursors' file is written after the hall's, whose record was complete when the set failed.
    FaultyTarget() = SavePath("/Cursors/");
    FS::FileReplacementSet::SetWriteFault(&FailTheTarget);
    FileTests::CaptureReports([&] { EXPECT_FALSE(game.SaveGame(false)); });
    FS::FileReplacementSet::SetWriteFault(nullptr);
    EXPECT_EQ(FileTests::ReadBytes(hallFile), old);

    // An ordinary save writes only what changed: the hall's change must still count as one.
    ASSERT_TRUE(game.SaveGame(false));
    EXPECT_NE(FileTests::ReadBytes(hallFile), old);
    EXPECT_EQ(FileTests::ReadBytes(hallFile), SceneFile("Hall", Written(*hall)));
}

// A profile list whose current line names no profile that exists would leave the game saving into
// the saves folder itself: the first profile serves instead, and an unknown name is warned about.
TEST_F(WholeGame, AListNamingNoExistingProfileFallsBackToTheFirstOne)
{
    ASSERT_TRUE(resources->CreateProfile("Anna"));
    const std::string saves = resources->GetSavesFolder();
    struct Case {
        const char* name;
        std::string list;
        std::string chosen;
        bool warned;
    } cases[] = {
        {"an unknown name", "Player\nAnna\nZed\n", "Player", true},
        {"no name", "Anna\nPlayer\n\n", "Anna", false},
        {"a name refused as a folder", "Anna\nPlayer\n..\n", "Anna", false},
        {"no profile at all", "Zed\n", "", true},
        {"a known name", "Player\nAnna\nAnna\n", "Anna", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileTests::WriteBytes(saves + "profile_list.txt", c.list);
        resources->LoadProfileList();
        game.SetCurrentProfileName("");
        std::string reports = FileTests::CaptureReports([&] { game.LoadGame(false); });
        EXPECT_EQ(reports.find("of the profile list does not exist") != std::string::npos, c.warned) << reports;
        EXPECT_EQ(game.GetCurrentProfileName(), c.chosen);
        if (!c.chosen.empty()) {
            EXPECT_EQ(resources->GetProfileFolder(), saves + c.chosen + "/");
        }
    }
}

TEST_F(WholeGame, WhatASaveWritesWhileSavingIsDisabled)
{
    struct Case {
        bool disabled;
        bool full;
        bool writesState;
    };
    for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
        std::filesystem::remove_all(resources->GetProfileFolder());
        std::filesystem::create_directories(resources->GetProfileFolder());
        game.SetSaveDisabled(c.disabled);
        hall->SetSize(Point{c.full ? 1.0f : 2.0f, c.disabled ? 1.0f : 2.0f});
        ASSERT_TRUE(game.SaveGame(c.full));
        EXPECT_TRUE(FS::FileExists(resources->GetProfileFolder() + "profile.xml"));
        EXPECT_EQ(game.SaveStateExists(), c.writesState) << c.disabled << c.full;
        EXPECT_EQ(FS::FileExists(SavePath("/Locations/Hall/")), c.writesState) << c.disabled << c.full;
    }
    // Compiled code is never collected: a full save writes no empty "bytecode.dat".
    EXPECT_TRUE(game.CollectedByteCode().empty());
}

TEST_F(WholeGame, DefinitionsOrSaves)
{
    ASSERT_TRUE(game.SaveGame(true));
    SavesBecomeDefinitions();
    const auto definition = Records();
    hall->SetSize(Point{10.0f, 20.0f});
    lamp->SetProperty("lit", Property(false));
    ASSERT_TRUE(game.SaveGame(true));
    const auto saved = Records();
    ASSERT_NE(saved, definition);

    game.LoadGame(false);
    EXPECT_EQ(Records(), definition);
    game.LoadGame(true);
    EXPECT_EQ(Records(), saved);

    // Without saved state the saves are gone, the profile stays, and the definitions serve again.
    game.DeleteSaveState();
    EXPECT_FALSE(game.SaveStateExists());
    EXPECT_FALSE(FS::FileExists(SavePath("/Locations/Hall/")));
    EXPECT_TRUE(FS::FileExists(resources->GetProfileFolder() + "profile.xml"));
    game.LoadGame(true);
    EXPECT_EQ(Records(), definition);
}

TEST_F(WholeGame, CreateRunsOnceForANewGame)
{
    Handle(lamp, "Create");
    lamp->Activate();
    game.SetNewGame(true);
    ASSERT_TRUE(game.SaveGame(true));
    SavesBecomeDefinitions();
    game.SetNewGame(false);

    Journal().clear();
    game.LoadGame(false);
    EXPECT_EQ(Journal(), "init Lamp.Create");
    EXPECT_FALSE(game.IsNewGame());
    ASSERT_TRUE(game.SaveGame(true));
    Journal().clear();
    game.LoadGame(true);
    EXPECT_EQ(Journal(), "init");
}

TEST_F(WholeGame, ScriptFilesRunInByteOrderOfTheirNames)
{
    for (const char* name : {"b.lua", "A.lua", "a.LUA", "c.txt", ".lua"})
        WriteFile(dataRoot + "script/" + name, std::string("order = (order or '') .. '") + name + ";'");
    std::filesystem::create_directories(dataRoot + "script/folder.lua");
    game.LoadScripts();
    EXPECT_EQ(GlobalText("order"), ".lua;A.lua;b.lua;");
}

int QueueMainMenu(lua_State*)
{
    CurrentGame->QueueExitToMainMenu();
    return 0;
}

int QueueSavedLoad(lua_State*)
{
    CurrentGame->QueueLoadGame(true);
    return 0;
}

TEST_F(WholeGame, LoadsAskedByScriptsRunAtTheEndOfTheFrame)
{
    ASSERT_TRUE(game.SaveGame(true));
    SavesBecomeDefinitions();
    lua_register(state, "QueueMainMenu", QueueMainMenu);
    lua_register(state, "QueueSavedLoad", QueueSavedLoad);
    for (const char* call : {"QueueMainMenu", "QueueSavedLoad"}) {
        ASSERT_TRUE(lamp->AddEventHandler("Poke",
            std::string("return function(self) ") + call + "() Note('handler done') end"));
        lamp->CallEvent("Poke", Property());
        Journal().clear();
        game.Update(0.0);
        // The handler ran to its end before the load began.
        const bool menu = std::string(call) == "QueueMainMenu";
        EXPECT_EQ(Journal(), menu ? "handler done profile profile init" : "handler done init") << call;
        // Nothing is left queued for the next frame.
        Journal().clear();
        game.Update(0.0);
        EXPECT_EQ(Journal(), "") << call;
    }
}

TEST_F(WholeGame, LoadingInstallsTheSocialCallbacksForAsLongAsTheGameLives)
{
    ASSERT_TRUE(game.SaveGame(true));
    game.LoadGame(true);
    Social::QuestionCallback& question = Social::CurrentOverlays().question;
    Social::ResultCallback& stats =
        Social::CurrentAchievements().resultCallbacks[Social::kStatsReceivedCallback];
    ASSERT_NE(question.function, nullptr);
    ASSERT_EQ(question.context, &game);

    // The locations scene answers; without a handler the answer is yes.
    EXPECT_TRUE(question.function(question.context, "ad"));
    ASSERT_TRUE(locations->AddEventHandler("CanShowInterstitial",
        "return function(self, text) Note('asked ' .. text) return false end"));
    Journal().clear();
    EXPECT_FALSE(question.function(question.context, "ad"));
    EXPECT_TRUE(stats.ReportSuccess(0, ""));
    EXPECT_EQ(Journal(), "asked ad stats");

    // A Game that goes takes its callbacks along.
    {
        Game other;
        other.SetResourceManager(resources.get());
        question = Social::QuestionCallback{&Game::AskCanShowInterstitial, &other};
        stats.success = &Game::OnAchievementStatsReceived;
        stats.successContext = &other;
    }
    EXPECT_EQ(question.context, nullptr);
    EXPECT_EQ(stats.successContext, nullptr);
    EXPECT_TRUE(Game::AskCanShowInterstitial(nullptr, "ad"));
}

bool shutdownSawTheGameSideGone = false;

void NoteShutdown()
{
    ObjectsTest::Note("shutdown");
    shutdownSawTheGameSideGone = CurrentGame == nullptr && MainLuaHost().State() == nullptr;
}

TEST_F(WholeGame, ExitRunsItsEventThenSavesThenEndsTheGameSide)
{
    auto* ending = new Game();
    ending->SetProgress(std::make_unique<FileProgress>());
    ASSERT_TRUE(ending->AddEventHandler("ExitGame", "return function(self) Note('exit event') end"));
    ending->RegisterGlobalEvent("ExitGame", ending);
    const WeakRef<Scene> alive(ending);
    CurrentGame = ending;
    Game::SetShutdownHandler(&NoteShutdown);
    Journal().clear();
    ending->ExitGame();
    Game::SetShutdownHandler(nullptr);

    EXPECT_EQ(Journal(), "exit event profile shutdown");
    EXPECT_TRUE(shutdownSawTheGameSideGone);
    EXPECT_FALSE(alive);
    // The fixture's own game and script state go on.
    ASSERT_TRUE(CreateMainLuaState());
    state = MainLuaHost().State();
    CurrentGame = &game;
}

// --- sounds ---------------------------------------------------------------------------------------

class WholeGameSounds : public WholeGame {
protected:
    void SetUp() override
    {
        WholeGame::SetUp();
        const SoundTest::Bytes wav = SoundTest::MakeWav(2, SoundTest::CountingStereo(8000));
        for (const char* name : {"rain.wav", "bell.wav"})
            WriteFile(dataRoot + name, std::string(wav.begin(), wav.end()));
        Describe({"Rain", "Bell"});
    }
    void Describe(std::initializer_list<const char*> names)
    {
        std::string text = "<root><Sounds type=\"eastl::vector&lt;SoundDescriptor&gt;\"><elements count=\"" +
                           std::to_string(names.size()) + "\">";
        for (const char* name : names) {
            std::string file = name;
            file[0] = char(std::tolower(file[0]));
            text += std::string("<e><SoundDescriptor><Name type=\"Symbol\">") + name +
                    "</><Filename type=\"Symbol\">" + file + ".wav</></></>";
        }
        WriteFile(dataRoot + "sounds.xml", text + "</></></>");
        game.LoadSoundDescriptors();
    }
    SoundSystem::Instance* Last(const char* name)
    {
        Resource::Sound* sound = game.GetSounds().FindSoundQuietly(name);
        SoundSystem::SoundData* sample = sound ? sound->GetSample() : nullptr;
        return sample ? sample->LastInstance() : nullptr;
    }

    SoundSystem::SoundSystem system;
};

TEST_F(WholeGameSounds, PlayingSoundsComeBackAtTheirPositions)
{
    game.GetSounds().PlaySound("Rain", 0.75f, true);
    ASSERT_NE(Last("Rain"), nullptr);
    Last("Rain")->Seek(0.1);
    game.GetSounds().PlaySound("Bell", 1.0f, false);
    Last("Bell")->SetPaused(true);
    const uint32_t rainAt = Last("Rain")->Position();
    ASSERT_TRUE(game.SaveGame(true));

    game.GetSounds().StopAllSounds(true);
    system.RemoveFinishedInstances();
    game.LoadGame(true);
    SoundSystem::Instance* rain = Last("Rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_TRUE(rain->IsPlaying());
    EXPECT_TRUE(rain->IsLooped());
    EXPECT_FLOAT_EQ(rain->Volume(), 0.75f);
    EXPECT_EQ(rain->Position(), rainAt);
    EXPECT_EQ(rain->GetGroup()->name, "sounds");
    // A paused sound is not in the save, and the list is emptied once the load restarted them.
    EXPECT_EQ(Last("Bell"), nullptr);
    EXPECT_TRUE(game.SoundInstances().empty());
}

TEST_F(WholeGameSounds, SavedSoundsThatCannotComeBackAreSkipped)
{
    game.GetSounds().PlaySound("Rain", 0.5f, false);
    game.GetSounds().PlaySound("Bell", 0.5f, false);
    ASSERT_TRUE(game.SaveGame(true));
    // A position between the two samples of a frame, as a hand-made save could hold.
    std::string text = FileTests::ReadBytes(SavePath("/"));
    const size_t at = text.find("position=\"0\" parent=\"Bell\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 12, "position=\"0.0000227\"");
    WriteFile(SavePath("/"), text);
    game.GetSounds().StopAllSounds(true);
    system.RemoveFinishedInstances();

    // The game's sounds changed since: "Rain" is described no more.
    Describe({"Bell"});
    std::string reports = FileTests::CaptureReports([&] { game.LoadGame(true); });
    EXPECT_NE(reports.find("Could not find sound `Rain`"), std::string::npos) << reports;
    EXPECT_EQ(Last("Rain"), nullptr);
    ASSERT_NE(Last("Bell"), nullptr);
    EXPECT_EQ(Last("Bell")->Position() % 2, 0u);
}

} // namespace
} // namespace QOR
