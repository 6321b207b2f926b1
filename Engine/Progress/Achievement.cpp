#include "Progress/Achievement.h"

#include "Foundation/Serialization/Serializer.h"
#include "Progress/ProgressRecord.h"
#include "Records/RecordFields.h"

namespace QOR {

// The field list lives in the assignment alone, so that a field added later cannot be copied by
// one and forgotten by the other.
Achievement::Achievement(const Achievement& other) : Typeable(other)
{
    *this = other;
}

Achievement& Achievement::operator=(const Achievement& other)
{
    if (this == &other)
        return *this;
    name_ = other.name_;
    isSecret_ = other.isSecret_;
    revealedOnProgress_ = other.revealedOnProgress_;
    failable_ = other.failable_;
    showProgress_ = other.showProgress_;
    maxProgress_ = other.maxProgress_;
    revealed_ = other.revealed_;
    failed_ = other.failed_;
    achieved_ = other.achieved_;
    startedTime_ = other.startedTime_;
    currentProgress_ = other.currentProgress_;
    properties_ = other.properties_;
    platformHandle_ = 0;
    return *this;
}

void Achievement::SetProperty(const char* name, const Property& value)
{
    properties_.Set(Symbol::Intern(name ? name : ""), value);
}

void Achievement::Serialize(Serializer& out) const
{
    out.WriteRaw("<Achievement>");
    out.WriteField("Name", name_);
    out.WriteField("IsSecret", isSecret_);
    out.WriteField("RevealedOnProgress", revealedOnProgress_);
    out.WriteField("Failable", failable_);
    out.WriteField("ShowProgress", showProgress_);
    out.WriteField("MaxProgress", maxProgress_);
    out.WriteField("Revealed", revealed_);
    out.WriteField("Failed", failed_);
    out.WriteField("Achieved", achieved_);
    out.WriteUInt64("StartedTime", startedTime_);
    out.WriteField("CurrentProgress", currentProgress_);
    out.WritePropertyList(properties_);
    out.WriteRaw("</>");
}

void Achievement::Deserialize(Serializer& in)
{
    *this = Achievement();
    Record::ReadString(in, "Name", "String", name_);
    Record::ReadBool(in, "IsSecret", "bool", isSecret_);
    Record::ReadBool(in, "RevealedOnProgress", "bool", revealedOnProgress_);
    Record::ReadBool(in, "Failable", "bool", failable_);
    Record::ReadBool(in, "ShowProgress", "bool", showProgress_);
    ProgressRecord::ReadUInt32(in, "MaxProgress", "uint32_t", maxProgress_);
    Record::ReadBool(in, "Revealed", "bool", revealed_);
    Record::ReadBool(in, "Failed", "bool", failed_);
    Record::ReadBool(in, "Achieved", "bool", achieved_);
    ProgressRecord::ReadUInt64(in, "StartedTime", "uint64_t", startedTime_);
    ProgressRecord::ReadUInt32(in, "CurrentProgress", "uint32_t", currentProgress_);
    Record::ReadListField(in, "PropertyList", "eastl::vector<Property>", properties_.MutableEntries(),
        [](Serializer& s, Property& property) { s.ReadProperty(property); });
}

Achievement* Achievement::FromHandle(void* handle)
{
    return Typeable::FromAddressAs<Achievement>(handle);
}

} // namespace QOR
