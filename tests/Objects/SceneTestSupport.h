#pragma once

#include "Foundation/Config/SaveMarks.h"
#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Lua/LuaTestState.h"
#include "Foundation/Serialization/Serializer.h"
#include "Game/Game.h"
#include "ObjectTestParts.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"
#include "Resources/ResourceManager.h"
#include "Resources/ResourceTestSupport.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

namespace QOR::ObjectsTest {

inline int NoteFromLua(lua_State* state)
{
    Note(lua_tostring(state, 1));
    return 0;
}

inline int DestroyFromLua(lua_State* state)
{
    delete Typeable::FromAddress(lua_touserdata(state, 1));
    return 0;
}

// A Game with a main Lua state, a resource manager whose data root and per-user folder lie in the
// test's own folder, and a current profile "Player" to save into. Objects that records created and
// no scene took are deleted at the end.
class SceneTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Journal().clear();
        lua_register(state, "Note", NoteFromLua);
        lua_register(state, "Destroy", DestroyFromLua);
        folder = FileTests::MakeTestFolder();
        user = std::make_unique<ResourceTest::UserFolderScope>((folder + "/user").c_str());
        resources = std::make_unique<ResourceManager>();
        dataRoot = folder + "/root/";
        std::filesystem::create_directories(dataRoot);
        resources->SetDataRoot(dataRoot);
        ASSERT_TRUE(resources->CreateProfile("Player"));
        ASSERT_TRUE(resources->SetCurrentProfile("Player"));
        game.SetResourceManager(resources.get());
    }
    void TearDown() override
    {
        // The Game's tree goes first: its scenes hand their image memory back to the Game.
        while (!game.GetScenes().empty())
            game.ReleaseScene(game.GetScenes().back().get());
        game.SetResourceManager(nullptr);
        ScriptTest::TearDown();
        ObjectRegistry::DeleteUnowned();
        resources.reset();
        user.reset();
        std::filesystem::remove_all(folder);
    }

    // A child scene of `parent` (the Game by default), registered under its path as a file would.
    Scene* AddScene(const char* name, Scene* parent = nullptr)
    {
        auto owned = std::make_unique<Scene>();
        owned->SetName(name);
        Scene* scene = (parent ? parent : &game)->AddScene(std::move(owned));
        ObjectRegistry::Register(scene->GetPath(), scene);
        return scene;
    }
    Object* AddObject(Scene* scene, const char* name)
    {
        auto owned = std::make_unique<Object>();
        owned->SetName(name);
        Object* object = scene->AddObject(std::move(owned));
        ObjectRegistry::Register(object->GetPath(), object);
        return object;
    }
    JournalGraphic* Give(Object* object, int slot, const char* tag)
    {
        auto graphic = std::make_unique<JournalGraphic>(tag);
        JournalGraphic* raw = graphic.get();
        EXPECT_TRUE(object->SetGraphic(slot, std::move(graphic)));
        return raw;
    }
    // A handler that notes "<name>.<event>" (and a number argument) in the journal.
    void Handle(Scriptable* object, const char* event)
    {
        ASSERT_TRUE(object->AddEventHandler(event,
            std::string("return function(self, arg)\n  Note('") + object->GetName() + "." + event +
                "' .. (type(arg) == 'number' and ('(' .. arg .. ')') or ''))\nend"));
    }

    // The record the scene writes, as its save file holds it after the header.
    static std::string Written(Scene& scene)
    {
        Serializer out;
        out.BeginWriteToMemory();
        scene.Serialize(out);
        std::string text = out.Output();
        out.End();
        return text;
    }
    // Reads a record text into the scene, the text's root element being the record.
    static void ReadText(Scriptable& target, const std::string& text)
    {
        Serializer in;
        ASSERT_TRUE(in.BeginReadText(text));
        target.Deserialize(in);
        in.End();
    }

    std::string DefinitionPath(const std::string& scenePath) const
    {
        std::string name = "scenes" + scenePath + "scene.xml";
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return dataRoot + name;
    }
    std::string SavePath(const std::string& scenePath) const
    {
        std::string flattened = scenePath;
        std::replace(flattened.begin(), flattened.end(), '/', '-');
        return resources->GetProfileFolder() + "scene" + flattened + "save.xml";
    }
    // Writes the file; a save of the profile is written as this installation writes its saves, with
    // its mark (see SaveMarks.h).
    void WriteFile(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FileTests::WriteBytes(path, text);
        const std::string folder = resources->GetProfileFolder();
        if (path.rfind(folder, 0) == 0 && path.size() > 8 && path.compare(path.size() - 8, 8, "save.xml") == 0) {
            SaveMarks::MarkSet marks;
            marks.Note(path, text);
            ASSERT_TRUE(marks.Write());
        }
    }
    // Reads the scene's file (its save when the profile has one and saved state is used) and runs the
    // events queued in it; what was reported.
    static std::string ReadAndRun(Scene* scene)
    {
        LuaTest::ContinueAfterFatalErrors answerYes;
        return FileTests::CaptureReports([&] {
            EXPECT_TRUE(scene->ReadSceneFile());
            scene->Activate();
            scene->Update(0.01);
        });
    }
    // A scene file as the engine writes one: the header, the "scene" element and the record.
    static std::string SceneFile(const char* name, const std::string& record)
    {
        return std::string("<?xml version=\"1.0\" ?><scene name=\"") + name + "\">" + record + "</>";
    }

    std::string folder;
    std::string dataRoot;
    std::unique_ptr<ResourceTest::UserFolderScope> user;
    std::unique_ptr<ResourceManager> resources;
};

} // namespace QOR::ObjectsTest
