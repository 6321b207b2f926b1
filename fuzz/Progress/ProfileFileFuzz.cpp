// Feeds arbitrary text to the reader of "profile.xml": it must read a profile or call the text
// damaged, never crash; what it read must write out and read back to the same text, and the
// achievements it read must take every change without fault.
#include "FuzzSupport.h"
#include "Progress/AchievementList.h"
#include "Progress/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The seeds are written before libFuzzer reads its corpus folders, so that the first run already
// starts from them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::WriteSeedsIfAsked({
        QOR::Fuzz::BytesOf("<?xml version=\"1.0\" ?><profile><Achievements></></>"),
        QOR::Fuzz::BytesOf(
            "<?xml version=\"1.0\" ?><profile><Achievements><elements count=\"1\"><e><Achievement>"
            "<Name><![CDATA[Explorer]]></><IsSecret>true</><RevealedOnProgress>false</><Failable>false</>"
            "<ShowProgress>true</><MaxProgress>5</><Revealed>false</><Failed>false</><Achieved>false</>"
            "<StartedTime>1234</><CurrentProgress>2</><PropertyList><elements count=\"1\"><e>"
            "<property name=\"note\" type=\"3\"><![CDATA[x]]></></></></></></></></>"
            "<Fullscreen>false</><Difficulty>2</><MusicVolume>0.2</><GlobalSoundVolume>0.7</>"
            "<UseHardwareCursors>false</></>"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QOR::ProfileSettings settings;
    QOR::AchievementList list;
    if (QOR::ReadProfileText(text, settings, list.MutableAchievements()) != QOR::ProfileFileRead::Read)
        return 0;

    const std::string written = QOR::ProfileFileText(settings, list.GetAchievements());
    QOR::ProfileSettings again;
    QOR::AchievementList reread;
    if (QOR::ReadProfileText(written, again, reread.MutableAchievements()) != QOR::ProfileFileRead::Read)
        std::abort();
    if (QOR::ProfileFileText(again, reread.GetAchievements()) != written)
        std::abort();

    for (QOR::Achievement* achievement : list.GetAll()) {
        list.Start(*achievement);
        list.AddProgress(*achievement, 1);
        list.SetProgress(*achievement, 4e9, true);
        if (achievement->GetMaxProgress() != 0 && achievement->GetCurrentProgress() > achievement->GetMaxProgress() &&
            !achievement->IsFailed())
            std::abort();
        list.Fail(*achievement);
        list.Reset(*achievement);
        list.Achieve(*achievement);
    }
    list.SyncFromPlatform();
    return 0;
}
