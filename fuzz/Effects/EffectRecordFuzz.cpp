// Feeds arbitrary text to the readers of effect and sequence records, as an object's saved state
// holds them: an "effect" element of any type name, or a "Sequence" element with its points. Each
// must read what it can without crashing; what it read must write and read back to the same text
// (after one round, which settles numbers the text gives beyond double's range); and an owner must
// then run it for some frames, started, paused and stopped, without fault.
#include "Effects/Effect.h"
#include "Foundation/Serialization/Serializer.h"
#include "FuzzObjects.h"
#include "FuzzSupport.h"
#include "Objects/Object.h"
#include "Objects/Scene.h"
#include "Objects/Sequence.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using QOR::Fuzz::Bytes;

template <class Write> std::string Written(Write&& write)
{
    QOR::Serializer out;
    out.BeginWriteToMemory();
    write(out);
    std::string text = out.Output();
    out.End();
    return text;
}

std::string WrittenEffect(const QOR::Effect* effect)
{
    return Written([&](QOR::Serializer& out) { out.WriteEffect(effect); });
}

std::unique_ptr<QOR::Effect> ReadEffect(const std::string& text)
{
    QOR::Serializer in;
    std::unique_ptr<QOR::Effect> effect;
    if (in.BeginReadText(text, QOR::Serializer::ParseFailure::Quiet))
        in.ReadEffect(effect);
    return effect;
}

// Every kind with its parameters set by display name and run for a moment, so that its run-time
// state is written too; and a sequence of every kind of wait.
std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds;
    QOR::Scene scene;
    scene.SetSize({1542.0f, 1024.0f});
    QOR::Object* owner = scene.AddObject(std::make_unique<QOR::Object>());
    owner->SetSize({400.0f, 300.0f});
    for (const char* type : {"Waver", "Interpolator", "SoundFade", "Fog", "Shake", "SlideTo", "ZoomTo", "RotatedAround",
             "Flicker"}) {
        std::unique_ptr<QOR::Effect> effect = QOR::Effect::Create(type);
        effect->Name = QOR::Symbol::Intern("fx");
        for (const char* name : {"In time", "Speed", "Zoom factor", "End value", "Slowdown speed"})
            effect->SetParameter(name, QOR::Property(2.0));
        effect->SetParameter("Interpolation", QOR::Property("Overshoot"));
        effect->SetParameter("Destination", QOR::Property(QOR::Point{100.0f, 50.0f}));
        effect->SetParameter("Pivot", QOR::Property(QOR::Point{10.0f, 10.0f}));
        QOR::Effect* added = owner->AddEffect(std::move(effect));
        added->Start();
        added->Advance(0.25);
        seeds.push_back(QOR::Fuzz::BytesOf(WrittenEffect(added)));
    }
    QOR::Sequence sequence;
    sequence.Name = QOR::Symbol::Intern("intro");
    sequence.BlockInputDuring = true;
    sequence.NextPoint = 1;
    for (int type = 0; type <= 9; ++type) {
        QOR::SequencePoint point;
        point.Type = type;
        point.Arg0 = type == QOR::TimeEvents::Time ? QOR::Property(1.5) : QOR::Property("/Hall/Door");
        point.Arg1 = QOR::Property(type == QOR::TimeEvents::TimerEnd ? QOR::Property(3.0) : QOR::Property("fx"));
        sequence.Points.push_back(point);
    }
    seeds.push_back(QOR::Fuzz::BytesOf(Written([&](QOR::Serializer& out) { WriteSequence(out, sequence); })));
    return seeds;
}

void RunEffect(std::unique_ptr<QOR::Effect> effect)
{
    // Round trip: what was read writes the same text once numbers have settled.
    const std::string first = WrittenEffect(effect.get());
    std::unique_ptr<QOR::Effect> second = ReadEffect(first);
    if (!second)
        std::abort();
    const std::string settled = WrittenEffect(second.get());
    std::unique_ptr<QOR::Effect> third = ReadEffect(settled);
    if (!third || WrittenEffect(third.get()) != settled)
        std::abort();

    QOR::Scene scene;
    scene.SetSize({1542.0f, 1024.0f});
    QOR::Object* owner = scene.AddObject(std::make_unique<QOR::Object>());
    owner->SetSize({64.0f, 48.0f});
    QOR::Effect* added = owner->AddEffect(std::move(effect));
    owner->Activate(); // starts an effect saved as waiting to start
    for (int frame = 0; frame < 8; ++frame)
        owner->Update(frame == 3 ? 0.0 : 0.125);
    added->Pause();
    owner->Update(0.125);
    added->Resume();
    added->End();
    added->Start();
    for (const char* name : {"In time", "Property", "Interpolation", "Sound name", "Pivot", "Speed"}) {
        const QOR::Property value = added->GetParameter(name);
        added->SetParameter(name, value);
    }
    for (int frame = 0; frame < 4; ++frame)
        owner->Update(0.5);
}

void RunSequence(QOR::Serializer& in, QOR::Fuzz::ObjectsMade& made)
{
    QOR::Scene scene;
    QOR::Object* owner = scene.AddObject(std::make_unique<QOR::Object>());
    owner->MutableSequences().emplace_back();
    QOR::Sequence& sequence = owner->MutableSequences().back();
    sequence.Owner = owner;
    ReadSequence(in, sequence);
    for (const QOR::SequencePoint& point : sequence.Points) {
        made.Add(point.Arg0);
        made.Add(point.Arg1);
    }
    // The reader never leaves a sequence awaiting a point it does not have.
    if (sequence.NextPoint < -1 || (sequence.NextPoint >= 0 && size_t(sequence.NextPoint) >= sequence.Points.size()))
        std::abort();
    Written([&](QOR::Serializer& out) { WriteSequence(out, sequence); });

    // No script state: the points' code does not run (the bytecode readers have their own target),
    // but every wait is tested and every step taken.
    owner->SetCurrentSequence(0);
    for (int frame = 0; frame < 6; ++frame)
        owner->Update(0.5);
    owner->AdvanceSequence();
    owner->RestartSequence();
    owner->StartSequence(sequence.Name.c_str());
    for (int frame = 0; frame < 4; ++frame) {
        owner->AdvanceSequence();
        owner->Update(0.25);
    }
    owner->StopSequence();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::PersistentGame();
    QOR::Fuzz::WriteSeedsIfAsked(Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QOR::Fuzz::ObjectsMade made;
    QOR::Serializer in;
    if (!in.BeginReadText(text, QOR::Serializer::ParseFailure::Quiet))
        return 0;
    if (std::strcmp(in.CursorName(), "Sequence") == 0) {
        RunSequence(in, made);
    } else {
        std::unique_ptr<QOR::Effect> effect;
        in.ReadEffect(effect);
        in.End();
        if (effect)
            RunEffect(std::move(effect));
    }
    // Blocking sequences count on the one Game of the run.
    QOR::CurrentGame->SetBlockInputCounter(0);
    return 0;
}
