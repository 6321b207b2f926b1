#include "Foundation/Files/FileSystemTestSupport.h"
#include "Foundation/Sound/SoundData.h"
#include "Foundation/Sound/SoundInstance.h"
#include "Foundation/Sound/SoundSystem.h"
#include "Foundation/Sound/SoundTestFiles.h"
#include "ResourceTestSupport.h"
#include "Resources/ResourceManager.h"
#include "Resources/SoundResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace QOR {
namespace {

using Resource::Sound;
using Resource::State;
using Priority = ResourceLoadRequestType;

// A sound system without a device (nothing is heard; the lists work the same) and a manager whose
// data root holds one short WAV file.
class SoundResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = FileTests::MakeTestFolder();
        const SoundTest::Bytes wav = SoundTest::MakeWav(2, SoundTest::CountingStereo(2000));
        FileTests::WriteBytes(folder + "/door.wav", std::string(wav.begin(), wav.end()));
        manager = std::make_unique<ResourceManager>();
        manager->SetDataRoot(folder + "/");
    }
    void TearDown() override { manager.reset(); }

    Sound* Get(ResourceRef& ref, const SoundOptions& options, const char* name = "Door.WAV")
    {
        ref = manager->GetSound(name, Symbol::Intern("door"), options);
        return ref.As<Sound>();
    }

    SoundSystem::SoundSystem system;
    std::string folder;
    std::unique_ptr<ResourceManager> manager;
};

TEST_F(SoundResourceTest, WithoutPreloadTheSampleComesWithTheFirstPlay)
{
    ResourceRef ref;
    Sound* sound = Get(ref, SoundOptions{});
    ref->Request(Priority::Synchronous);
    EXPECT_EQ(sound->GetState(), State::Ready);
    EXPECT_EQ(sound->GetSample(), nullptr);
    SoundSystem::Instance* instance = sound->Play("sounds", false, false, 0.75f);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(sound->GetSample(), nullptr);
    EXPECT_EQ(sound->GetSample()->Name(), "door");
    EXPECT_FLOAT_EQ(instance->Volume(), 0.75f);
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_STREQ(instance->GetGroup()->name.c_str(), "sounds");
}

TEST_F(SoundResourceTest, NeverPlayedSoundWithoutPreloadNeverLoadsASample)
{
    ResourceRef ref;
    Sound* sound = Get(ref, SoundOptions{});
    ref->Request(Priority::Normal);
    manager->ResumeLoader();
    ASSERT_TRUE(manager->WaitForQueue());
    EXPECT_EQ(sound->GetState(), State::Ready);
    EXPECT_EQ(sound->GetSample(), nullptr);
    ref.Reset();
    EXPECT_EQ(sound->GetState(), State::Unloaded);
}

TEST_F(SoundResourceTest, PreloadLoadsOnRequestAndUnloadFreesTheSample)
{
    SoundOptions options;
    options.Preload = true;
    ResourceRef ref;
    Sound* sound = Get(ref, options);
    ref->Request(Priority::Normal);
    manager->ResumeLoader();
    ASSERT_TRUE(manager->WaitForQueue());
    EXPECT_EQ(sound->GetState(), State::Ready);
    SoundSystem::SoundData* sample = sound->GetSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sound->Play("music", true, false, 1.0f)->Sound(), sample);
    ref->Unload();
    EXPECT_EQ(sound->GetSample(), nullptr);
    // A holder that plays it again fetches it again rather than playing nothing.
    EXPECT_NE(sound->Play("music", false, false, 1.0f), nullptr);
}

TEST_F(SoundResourceTest, PlayOptionsTakeEffect)
{
    SoundOptions options;
    options.DefaultVolume = 0.5f;
    options.Unique = true;
    ResourceRef ref;
    Sound* sound = Get(ref, options);
    SoundSystem::Instance* first = sound->Play("sounds", true, false, -1.0f);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->Volume(), 0.5f);
    SoundSystem::Instance* second = sound->Play("sounds", true, false, 0.25f);
    ASSERT_NE(second, nullptr);
    // Unique: the first instance was stopped and destroyed.
    EXPECT_EQ(sound->GetSample()->Instances(), (std::vector<SoundSystem::Instance*>{second}));
    EXPECT_FLOAT_EQ(second->Volume(), 0.25f);
}

TEST_F(SoundResourceTest, AnExistingSoundKeepsItsOwnNameAndOptions)
{
    SoundOptions first;
    first.DefaultVolume = 0.3f;
    ResourceRef a;
    Sound* sound = Get(a, first);
    SoundOptions other;
    other.Preload = true;
    ResourceRef b = manager->GetSound("door.wav", Symbol::Intern("other"), other);
    EXPECT_EQ(b.As<Sound>(), sound);
    EXPECT_EQ(sound->GetOptions(), first);
    EXPECT_EQ(sound->GetSoundName(), Symbol::Intern("door"));
}

TEST_F(SoundResourceTest, MissingSoundFailsAndPlaysNothing)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    struct Case {
        const char* name;
        bool preload;
    } cases[] = {{"loaded ahead", true}, {"loaded at the first play", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundOptions options;
        options.Preload = c.preload;
        ResourceRef ref;
        Sound* sound = Get(ref, options, c.preload ? "ahead.ogg" : "later.ogg");
        std::string reports = FileTests::CaptureReports([&] {
            ref->Request(Priority::Synchronous);
            EXPECT_EQ(sound->Play("sounds", false, false, 1.0f), nullptr);
            EXPECT_EQ(sound->Play("sounds", false, false, 1.0f), nullptr);
        });
        EXPECT_EQ(sound->GetState(), State::Failed);
        // Reported once: a failed sound does not try again at every play.
        const std::string message = "Could not load sound {" + sound->GetPath() + "}";
        const size_t at = reports.find(message);
        EXPECT_NE(at, std::string::npos) << reports;
        EXPECT_EQ(reports.find(message, at + 1), std::string::npos) << reports;
    }
}

TEST_F(SoundResourceTest, AFailedPreloadQueuedForTheLoaderCountsAsDone)
{
    ResourceTest::ContinueAfterFatalErrors continueAfterFatalErrors;
    SoundOptions options;
    options.Preload = true;
    ResourceRef missing;
    Sound* sound = Get(missing, options, "missing.wav");
    ResourceRef present;
    Get(present, options);
    missing->Request(Priority::Normal);
    present->Request(Priority::Normal);
    FileTests::CaptureReports([&] {
        manager->ResumeLoader();
        ASSERT_TRUE(manager->WaitForQueue());
    });
    EXPECT_EQ(sound->GetState(), State::Failed);
    EXPECT_EQ(present->GetState(), State::Ready);
    EXPECT_EQ(manager->GetLoadedCount(), 2);
    EXPECT_EQ(manager->GetFailedCount(), 1);
}

TEST_F(SoundResourceTest, OptionsAreReadFieldByFieldAndMissingOnesKeepTheirValues)
{
    struct Case {
        const char* name;
        const char* text;
        SoundOptions expected;
    } cases[] = {
        {"all four", "<o><Unique>true</><StreamingBehavior>2</><Preload>true</><DefaultVolume>0.25</></>",
            {true, 2, true, 0.25f}},
        {"none", "<o></>", {}},
        {"only true is true", "<o><Unique>TRUE</><Preload>1</></>", {}},
        {"an int stops at its ends", "<o><StreamingBehavior>99999999999</></>", {false, 2147483647, false, 1.0f}},
        {"a float beyond the float range stops at its end", "<o><DefaultVolume>1e300</></>",
            {false, 0, false, 3.40282347e+38f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serializer in;
        ASSERT_TRUE(in.BeginReadText(c.text));
        SoundOptions options;
        options.Read(in);
        EXPECT_EQ(options, c.expected);
        in.End();
    }
}

// Sounds asked for ahead (Preload) and played at once, while the loader may be loading them: a play
// waits for that load instead of loading the sample a second time.
class SoundResourceThreads : public SoundResourceTest {};

TEST_F(SoundResourceThreads, PlayDuringThePreloadUsesTheOneSample)
{
    constexpr int kSounds = 150;
    for (int i = 0; i < kSounds; ++i)
        std::filesystem::copy_file(folder + "/door.wav", folder + "/s" + std::to_string(i) + ".wav");
    SoundOptions options;
    options.Preload = true;
    manager->ResumeLoader();
    std::vector<ResourceRef> refs(kSounds);
    std::vector<SoundSystem::Instance*> instances;
    for (int i = 0; i < kSounds; ++i) {
        Sound* sound = Get(refs[size_t(i)], options, ("s" + std::to_string(i) + ".wav").c_str());
        sound->Request(Priority::Normal);
        // Alternately right away and one sound later, to meet the loader at different points.
        instances.push_back(sound->Play("sounds", false, false, 1.0f));
        if (i > 0)
            instances.push_back(refs[size_t(i - 1)].As<Sound>()->Play("sounds", false, false, 1.0f));
    }
    ASSERT_TRUE(manager->WaitForQueue());
    for (SoundSystem::Instance* instance : instances)
        ASSERT_NE(instance, nullptr);
    for (int i = 0; i < kSounds; ++i) {
        Sound* sound = refs[size_t(i)].As<Sound>();
        EXPECT_EQ(sound->GetState(), State::Ready);
        std::vector<SoundSystem::Instance*> played = sound->GetSample()->Instances();
        EXPECT_EQ(played.size(), i + 1 < kSounds ? 2u : 1u) << i;
    }
}

} // namespace
} // namespace QOR
