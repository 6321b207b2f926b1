// Feeds arbitrary text to the reader of "sounds.xml": it must read the descriptors it can or none,
// never read outside the text or crash, and every descriptor read must answer tag questions.
#include "Foundation/Serialization/Serializer.h"
#include "FuzzSupport.h"
#include "Game/SoundDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

// The seeds are written before libFuzzer reads its corpus folders, so that the first run already
// starts from them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf(
        "<root><Sounds type=\"eastl::vector&lt;SoundDescriptor&gt;\"><elements count=\"2\">"
        "<e><SoundDescriptor><Name><![CDATA[Door]]></><Filename><![CDATA[sfx/door.ogg]]></>"
        "<Tags><elements count=\"1\"><e><![CDATA[Ambient]]></></></><Duration>2.5</>"
        "<Options><Unique>true</><StreamingBehavior>1</><Preload>true</><DefaultVolume>0.5</></></></>"
        "<e><SoundDescriptor><Name><![CDATA[Wind]]></><Filename><![CDATA[wind.wav]]></></></></></></>")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QOR::Serializer in;
    std::vector<QOR::SoundDescriptor> descriptors;
    // "sounds.xml" is a definition file: a syntax error is the fatal report, answered to go on.
    if (in.BeginReadText(text))
        QOR::ReadSoundDescriptors(in, descriptors);
    in.End();
    for (const QOR::SoundDescriptor& descriptor : descriptors) {
        for (const QOR::Symbol& tag : descriptor.Tags) {
            if (!descriptor.HasTag(tag.c_str()))
                std::abort();
        }
        descriptor.HasTag(nullptr);
        descriptor.HasTag("ambient");
    }
    return 0;
}
