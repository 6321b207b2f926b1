// Feeds arbitrary text to the saved-graphic reader, as an object's graphic slot reads it: the factory
// makes the kind the "type" attribute names (an animation list, a label, a particle system or a
// video) and the kind reads its own fields. Whatever it reads must play, draw, pick and lay out without reading outside its data,
// and must save to a text that reads back to the same save.
#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Graphic.h"
#include "Graphics/GraphicRecordText.h"
#include "Graphics/Label.h"
#include "Graphics/ParticleSystem.h"
#include "Objects/Object.h"
#include "Resources/DrawingModifications.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using QOR::Graphic;

// Seeds: an animation list with every field, an external animation and a placed frame; a label
// with a literal text and one with a translation key; a particle system with a running emitter and
// an idle one and a type of every field; a video.
const char* const kSeeds[] = {
    "<graphic type=\"AnimationList\"><Picking>2</><Animations><elements count=\"2\"><e><Animation>"
    "<Name><![CDATA[idle]]></><Started>true</><AnimationProgress>1.5</><AnimationSpeed>10</>"
    "<Frames><elements count=\"1\"><e><Frame><Size>4;4</><SourceImageFile><![CDATA[frames/spot.png]]></>"
    "<Transformation><Translation>10;20</><Rotation>0.5</><Scale>2;1</><Pivot>1;1</></></></></></>"
    "<ExternalFrames><![CDATA[]]></><OnEnd>4</><AnimationEnded>false</></></><e><Animation>"
    "<Name><![CDATA[copy]]></><ExternalFrames><![CDATA[Animation:/Fuzz/source?idle]]></></></></></>"
    "<CurrentAnimation>1</></>",
    "<graphic type=\"Label\"><Picking>2</><VerticalAlign>1</><HorizontalAlign>2</><Scale>1.5</>"
    "<Shown>true</><TextColor>1;0.5;0;1</><ScaleToBounds>true</><Text><![CDATA[1Hello\\nWorld]]></>"
    "<Bounds>0;0;200;100</><WrapText>true</><KeepParentSize>false</><Font><![CDATA[main]]></></>",
    "<graphic type=\"Label\"><Text><![CDATA[0[menu]start]]></></>",
    "<graphic type=\"ParticleSystem\"><Picking>2</><ParticleSystem><Emitters><elements count=\"2\">"
    "<e><ParticleEmitter><Name><![CDATA[jet]]></><Type><![CDATA[ParticleType:Fuzz/Fire?spark]]></>"
    "<Target><![CDATA[Fuzz/]]></><ShapeSourceObject><![CDATA[Fuzz/Fire]]></><Running>true</>"
    "<ScaledPPS>false</><PPS>10</></></>"
    "<e><ParticleEmitter><Name><![CDATA[idle]]></><Type><![CDATA[]]></><Target><![CDATA[]]></>"
    "<ShapeSourceObject><![CDATA[]]></><Running>false</><ScaledPPS>true</><PPS>2</></></></></>"
    "<Types><elements count=\"1\"><e><ParticleType><Name><![CDATA[spark]]></>"
    "<Animation><Name><![CDATA[glow]]></><AnimationSpeed>12</><Frames><elements count=\"1\"><e><Frame>"
    "<Size>8;8</><SourceImageFile><![CDATA[spark.png]]></></></></></></>"
    "<FadeOutTime>0.25</><FadeInTime>0.1</><GrowthFactor>1.5</><InitialSize>1</><InitialLife>1</>"
    "<InitialAcceleration>0;9.5</><InitialRotation>0</><InitialRotationSpeed>1</><LifeTimeVariation>0.5</>"
    "<RotationVariation>0</><SizeVariation>0.2</><SpeedX>1</><SpeedY>1</><MinAngle>0</><MaxAngle>6.28319</>"
    "<StartColor>1;1;0;1</><EndColor>0;0.5;1;0</><Blending>7</></></></></></></>",
    "<graphic type=\"Video\"></>",
};

using QOR::GraphicsTest::Read;
using QOR::GraphicsTest::Saved;

// Element pointers read from the text find or make objects by path; each input deletes the ones it
// made, so that none sees another's.
void CollectObjects(Graphic& graphic, QOR::Fuzz::ObjectsMade& made)
{
    if (auto* list = dynamic_cast<QOR::AnimationList*>(&graphic)) {
        for (const QOR::Animation& animation : list->GetAnimations())
            made.Add(animation.ExternalFrames.object);
    }
    if (auto* particles = dynamic_cast<QOR::ParticleSystem*>(&graphic)) {
        for (const QOR::ParticleEmitter& emitter : particles->GetEmitters())
            made.Add(emitter.Type.object);
        for (size_t i = 0; i < particles->GetParticleTypeCount(); ++i)
            made.Add(particles->GetParticleType(i)->Animation.ExternalFrames.object);
    }
}

void Exercise(Graphic& graphic, QOR::Object& owner)
{
    const QOR::DrawingModifications mods;
    for (double step : {0.0, 0.016, 1.0, -0.5, 1e9}) {
        graphic.Update(owner, step);
        graphic.Draw(mods, 1.0f, QOR::Color::White(), 1);
        graphic.HitTest(QOR::Matrix3{}, mods, QOR::Point{1.0f, 1.0f});
    }
    graphic.IsLoaded();
    graphic.BytesToLoad();
    if (auto* list = dynamic_cast<QOR::AnimationList*>(&graphic)) {
        for (size_t i = 0; i < list->GetAnimationCount(); ++i) {
            QOR::Animation& animation = *list->GetAnimation(i);
            animation.GetCurrentFrame();
            animation.GetFrame(int(i));
            animation.GetFrame(-1);
        }
        list->SetCurrentAnimation("idle");
    }
    if (auto* particles = dynamic_cast<QOR::ParticleSystem*>(&graphic)) {
        // Bursts into the owner's pool, which then runs and draws them.
        for (QOR::ParticleEmitter& emitter : particles->MutableEmitters()) {
            emitter.EmitTo(&owner, 3, 1.0f, 1.0f);
            emitter.Emit(2);
        }
        for (double step : {0.016, 1.0, 1e9}) {
            owner.UpdateParticles(step);
            owner.DrawParticles(QOR::Point{}, 1.0f);
        }
        particles->OnActivate();
    }
    if (auto* label = dynamic_cast<QOR::Label*>(&graphic)) {
        label->UpdateLayout();
        label->GetTextWidth();
    }
}

} // namespace

// The seeds are written before libFuzzer reads its corpus folders, so that the first run already
// starts from them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::PersistentGame();
    std::vector<QOR::Fuzz::Bytes> seeds;
    for (const char* seed : kSeeds)
        seeds.push_back(QOR::Fuzz::BytesOf(seed));
    QOR::Fuzz::WriteSeedsIfAsked(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Declared first, so that the objects outlive the graphics that point at them.
    QOR::Fuzz::ObjectsMade made;
    QOR::Object owner;
    std::unique_ptr<Graphic> graphic = Read(text);
    if (graphic == nullptr)
        return 0;
    CollectObjects(*graphic, made);
    Exercise(*graphic, owner);
    // Numbers pass through their printed form once; from then on a save reads back to itself.
    const std::string first = Saved(*graphic);
    std::unique_ptr<Graphic> again = Read(first);
    if (again == nullptr)
        std::abort();
    CollectObjects(*again, made);
    const std::string second = Saved(*again);
    std::unique_ptr<Graphic> third = Read(second);
    if (third == nullptr || Saved(*third) != second)
        std::abort();
    CollectObjects(*third, made);
    return 0;
}
