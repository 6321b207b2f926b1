// Feeds arbitrary text to the records of scenes, objects and the Game as a scene file holds them, as
// a saved game (quiet failures) or as a definition (fatal reports, answered to go on), by the input's
// first byte. A record read must then serve the scene's per-frame work, drawing, picking and a write
// of the record again without fault; whatever the input made is destroyed before the next one, so no
// input sees another's objects and nothing leaks.
#include "Foundation/Lua/LuaHost.h"
#include "Foundation/Math/TransformStack.h"
#include "Foundation/Serialization/Serializer.h"
#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "Game/Game.h"
#include "Objects/Object.h"
#include "Objects/ObjectRegistry.h"
#include "Objects/Scene.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using QOR::Serializer;

// A scene of objects as the engine writes one, every field kind somewhere.
std::string WrittenScene()
{
    QOR::Game& game = QOR::Fuzz::PersistentGame();
    auto owned = std::make_unique<QOR::Scene>();
    owned->SetName("Seed");
    QOR::Scene* scene = game.AddScene(std::move(owned));
    scene->SetSize(QOR::Point{640.0f, 480.0f});
    scene->SetDrawSelf(true);
    scene->SetSceneCacheColor(QOR::Color{1.0f, 1.0f, 1.0f, 0.5f});
    scene->SetMusic(QOR::Symbol::Intern("theme"));
    auto add = [&](const char* name) {
        auto object = std::make_unique<QOR::Object>();
        object->SetName(name);
        return scene->AddObject(std::move(object));
    };
    QOR::Object* base = add("Base");
    base->SetSize(QOR::Point{64.0f, 32.0f});
    base->SetPickingType(QOR::PickingType::Object);
    base->MutablePropertyList().Set(QOR::Symbol::Intern("lit"), QOR::Property(true));
    base->CallEvent("Later", QOR::Property(2.0));
    base->SetTimer(2, 1.5);
    QOR::Object* lamp = add("Lamp");
    lamp->SetParentObject(base);
    lamp->SetBlendingColor(QOR::Color{1.0f, 0.5f, 1.0f, 1.0f});
    lamp->SetGraphicSlotPosition(0, 2);
    lamp->SetGraphic(QOR::GraphicTypes::Label, QOR::Graphic::Create("Label"));
    lamp->SetDocking(QOR::ObjectDocking::Right);
    QOR::Polygon shape;
    shape.points = {{0, 0}, {10, 0}, {0, 10}};
    shape.triangles = {{{0, 1, 2}, 50.0}};
    lamp->SetShape(shape);
    lamp->SetShapeType(QOR::ObjectShape::Polygon);
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<?xml version=\"1.0\" ?><scene name=\"Seed\">");
    scene->Serialize(out);
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    game.ReleaseScene(scene);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::CreateMainLuaState();
    QOR::Fuzz::PersistentGame();
    const std::string scene = WrittenScene();
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf("Q" + scene), QOR::Fuzz::BytesOf("D" + scene),
        QOR::Fuzz::BytesOf("G<game><subscenes><elements count=\"1\"><e><![CDATA[Seed]]></></></>"
                           "<CurrentLocation><![CDATA[/Seed/]]></><ItemSize>72;61</></>"),
        QOR::Fuzz::BytesOf("g<game><CurrentMusic><![CDATA[theme]]></><QueuedMusic></>"
                           "<SoundInstances><elements count=\"2\"><e><Instance looped=\"true\" volume=\"0.5\" "
                           "position=\"1.25\" parent=\"rain\" paused=\"false\" group=\"sounds\" /></>"
                           "<e><Instance position=\"nan\" volume=\"inf\" /></></></></>")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QOR::Game& game = QOR::Fuzz::PersistentGame();
    // Odd first bytes read as saved games, even ones as definitions; 'G' (and 'g') read the Game.
    const auto failure = (data[0] & 1) != 0 ? Serializer::ParseFailure::Quiet : Serializer::ParseFailure::Fatal;
    const bool asGame = (data[0] | 0x20) == 'g';

    auto owned = std::make_unique<QOR::Scene>();
    owned->SetName("Hall");
    QOR::Scene* hall = game.AddScene(std::move(owned));
    QOR::ObjectRegistry::Register("/Hall/", hall);
    // The Game's record may drop the scene.
    const QOR::WeakRef<QOR::Scene> alive(hall);
    {
        Serializer in;
        if (in.BeginReadText({reinterpret_cast<const char*>(data) + 1, size - 1}, failure)) {
            if (asGame)
                game.Deserialize(in);
            else
                hall->Deserialize(in);
        }
    }
    // What was read must serve two frames and a save: the first frame finds out which objects have
    // nothing to do beyond their graphics, the second takes their short ways.
    if (alive) {
        hall->Activate();
        hall->Update(0.016);
    }
    if (alive) {
        QOR::InitTransformStack();
        hall->Draw(1.0f);
    }
    if (alive)
        hall->Update(0.016);
    if (alive) {
        QOR::InitTransformStack();
        hall->Draw(1.0f);
        hall->Pick(QOR::Matrix3(), QOR::Point{10.0f, 10.0f}, true);
        Serializer out;
        out.BeginWriteToMemory();
        hall->Serialize(out);
        out.End();
        hall->Deactivate();
    }
    {
        Serializer out;
        out.BeginWriteToMemory();
        game.Serialize(out);
        out.End();
    }

    // Everything the input made goes: the Game's children, the objects no scene took.
    while (!game.GetScenes().empty())
        game.ReleaseScene(game.GetScenes().back().get());
    while (game.GetObjectCount() != 0)
        game.ReleaseObject(game.GetNthObject(0));
    game.SetDefaults();
    game.SoundInstances().clear();
    game.MutableCursorIconAnimation() = QOR::GUDPointer();
    game.GetGlobalEvents().Clear();
    QOR::ObjectRegistry::DeleteUnowned();
    QOR::ObjectRegistry::Clear();
    QOR::ObjectRegistry::Register("/", &game);
    return 0;
}
