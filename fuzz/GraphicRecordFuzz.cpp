// Feeds arbitrary text to the saved-graphic reader, as an object's graphic slot reads it: the factory
// makes the kind the "type" attribute names (an animation list or a label) and the kind reads its
// own fields. Whatever it reads must play, draw, pick and lay out without reading outside its data,
// and must save to a text that reads back to the same save.
#include "Foundation/Math/DrawingModifications.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Serialization/Serializer.h"
#include "Graphics/AnimationList.h"
#include "Graphics/Graphic.h"
#include "Graphics/Label.h"
#include "Objects/Object.h"
#include "Objects/Typeable.h"
#include "Platform/MessageBox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using QOR::Graphic;
using QOR::Serializer;

// Warnings are answered No and fatal errors Yes (as a developer choosing to debug), so that every
// input runs to its end; the reports would flood the terminal unless QOR_FUZZ_VERBOSE=1.
void ContinueAfterReports()
{
    const char* verbose = std::getenv("QOR_FUZZ_VERBOSE");
    if (verbose == nullptr || std::strcmp(verbose, "1") != 0)
        (void)std::freopen("/dev/null", "w", stdout);
    QOR::Platform::SetMessageBoxAnswerHook([](const char*, const char* caption, int, int) {
        return std::strcmp(caption, "QOR Error") == 0 ? int(QOR::kAnswerYes) : int(QOR::kAnswerNo);
    });
}

std::unique_ptr<Graphic> Read(std::string_view text)
{
    Serializer in;
    std::unique_ptr<Graphic> graphic;
    if (in.BeginReadText(text, Serializer::ParseFailure::Quiet))
        in.ReadGraphic(graphic);
    in.End();
    return graphic;
}

std::string Saved(const Graphic& graphic)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteGraphic(&graphic);
    std::string text = out.Output();
    out.End();
    return text;
}

// Element pointers read from the text find or make objects by path; each input deletes the ones it
// made, so that none sees another's.
void CollectObjects(Graphic& graphic, std::vector<QOR::Scriptable*>& objects)
{
    if (auto* list = dynamic_cast<QOR::AnimationList*>(&graphic)) {
        for (const QOR::Animation& animation : list->GetAnimations())
            if (animation.ExternalFrames.object != nullptr)
                objects.push_back(animation.ExternalFrames.object);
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
    if (auto* label = dynamic_cast<QOR::Label*>(&graphic)) {
        label->UpdateLayout();
        label->GetTextWidth();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (ContinueAfterReports(), true);
    (void)ready;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<QOR::Scriptable*> made;
    {
        QOR::Object owner;
        std::unique_ptr<Graphic> graphic = Read(text);
        if (graphic != nullptr) {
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
        }
    }
    std::sort(made.begin(), made.end());
    made.erase(std::unique(made.begin(), made.end()), made.end());
    for (QOR::Scriptable* object : made)
        if (QOR::Typeable::IsLive(object))
            delete object;
    return 0;
}
