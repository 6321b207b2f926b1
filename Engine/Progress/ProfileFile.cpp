#include "Progress/ProfileFile.h"

#include "Foundation/Files/AtomicWriter.h"
#include "Foundation/Files/FileSystem.h"
#include "Foundation/Serialization/Serializer.h"
#include "Progress/ProgressRecord.h"
#include "Progress/TaskListNode.h"
#include "Records/RecordFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QOR {
namespace {

// More copies than this of one damaged file mean something keeps damaging it; the oldest ones
// already tell the story.
constexpr int kMaxDamagedCopies = 100;

void WriteRecord(Serializer& out, const ProfileSettings& settings, const AchievementEntries& achievements)
{
    out.WriteRaw("<?xml version=\"1.0\" ?>");
    out.WriteRaw("<profile>");
    AchievementList::WriteListField(out, "Achievements", achievements);
    if (!settings.fullscreen)
        out.WriteField("Fullscreen", false);
    if (settings.difficulty != 1)
        out.WriteField("Difficulty", settings.difficulty);
    if (settings.musicVolume != 0.5f)
        out.WriteField("MusicVolume", settings.musicVolume);
    if (settings.globalSoundVolume != 0.5f)
        out.WriteField("GlobalSoundVolume", settings.globalSoundVolume);
    if (!settings.useHardwareCursors)
        out.WriteField("UseHardwareCursors", false);
    out.WriteRaw("</>");
}

// A hand-edited or shared file may hold any number: a volume of 3.5 would overdrive the mixer, a
// difficulty of 7 matches no level the scripts know.
float VolumeInRange(float volume, float fallback)
{
    if (std::isnan(volume))
        return fallback;
    return std::clamp(volume, 0.0f, 1.0f);
}

void ClampToRanges(ProfileSettings& settings)
{
    const ProfileSettings defaults;
    settings.musicVolume = VolumeInRange(settings.musicVolume, defaults.musicVolume);
    settings.globalSoundVolume = VolumeInRange(settings.globalSoundVolume, defaults.globalSoundVolume);
    settings.difficulty = std::clamp(settings.difficulty, int(DifficultyLevel::Easy), int(DifficultyLevel::Hard));
}

ProfileFileRead ReadRecord(Serializer& in, ProfileSettings& settings, AchievementEntries& achievements,
    std::string* reason)
{
    if (std::strcmp(in.CursorName(), "profile") != 0) {
        if (reason)
            *reason = std::string("the record is `") + in.CursorName() + "`, not a profile";
        return ProfileFileRead::Damaged;
    }
    AchievementList::ReadListField(in, "Achievements", achievements);
    Record::ReadBool(in, "Fullscreen", "bool", settings.fullscreen);
    Record::ReadInt(in, "Difficulty", "DifficultyLevel::Type", settings.difficulty);
    ProgressRecord::ReadFloat(in, "MusicVolume", "float", settings.musicVolume);
    ProgressRecord::ReadFloat(in, "GlobalSoundVolume", "float", settings.globalSoundVolume);
    Record::ReadBool(in, "UseHardwareCursors", "bool", settings.useHardwareCursors);
    ClampToRanges(settings);
    return ProfileFileRead::Read;
}

ProfileFileRead Finish(Serializer& in, bool parsed, ProfileSettings& settings, AchievementEntries& achievements,
    std::string* reason)
{
    ProfileFileRead result = ProfileFileRead::Damaged;
    if (parsed)
        result = ReadRecord(in, settings, achievements, reason);
    else if (reason)
        *reason = in.LastError().empty() ? "it cannot be read" : in.LastError();
    in.End();
    return result;
}

} // namespace

std::string ProfileFileText(const ProfileSettings& settings, const AchievementEntries& achievements)
{
    Serializer out;
    out.BeginWriteToMemory();
    WriteRecord(out, settings, achievements);
    std::string text = out.Output();
    out.End();
    return text;
}

bool WriteProfileFile(const std::string& path, const ProfileSettings& settings, const AchievementEntries& achievements)
{
    Serializer out;
    out.BeginWrite(path);
    WriteRecord(out, settings, achievements);
    return out.End();
}

ProfileFileRead ReadProfileText(std::string_view text, ProfileSettings& settings, AchievementEntries& achievements,
    std::string* reason)
{
    Serializer in;
    const bool parsed = in.BeginReadText(text, Serializer::ParseFailure::Quiet);
    return Finish(in, parsed, settings, achievements, reason);
}

ProfileFileRead ReadProfileFile(const std::string& path, ProfileSettings& settings, AchievementEntries& achievements,
    std::string* reason)
{
    if (!FS::FileExists(path))
        return ProfileFileRead::Missing;
    Serializer in;
    const bool parsed = in.BeginRead(path, Serializer::ParseFailure::Quiet);
    return Finish(in, parsed, settings, achievements, reason);
}

std::string KeepDamagedFileAside(const std::string& path)
{
    const FS::FileBuffer bytes = FS::ReadFileToBuffer(path);
    if (!bytes)
        return std::string();
    const std::string_view damaged(bytes.Data(), bytes.Size());
    for (int i = 1; i <= kMaxDamagedCopies; ++i) {
        std::string copy = path + ".damaged";
        if (i > 1) {
            // Appended in two steps: GCC 12 warns falsely on a literal joined to a temporary string.
            copy += '-';
            copy += std::to_string(i);
        }
        if (!FS::FileExists(copy))
            return FS::ReplaceFileAtomically(copy, damaged) ? copy : std::string();
        // The same damage kept before (its replacement by the defaults failed): one copy is enough.
        const FS::FileBuffer kept = FS::ReadFileToBuffer(copy);
        if (kept && std::string_view(kept.Data(), kept.Size()) == damaged)
            return copy;
    }
    return std::string();
}

} // namespace QOR
