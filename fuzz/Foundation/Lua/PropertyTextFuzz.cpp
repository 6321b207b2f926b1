// Feeds arbitrary text to the Property text readers (every kind, and kind names) and to the
// element-pointer reader. Values read from text must write themselves out again.
#include "Foundation/Lua/Property.h"
#include "Foundation/Serialization/GUDPointer.h"
#include "FuzzObjects.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::PersistentGame();
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf("\x01true"), QOR::Fuzz::BytesOf("\x02-12.5e3"),
        QOR::Fuzz::BytesOf("\x03some text"), QOR::Fuzz::BytesOf("\x04/Hall/Door"), QOR::Fuzz::BytesOf("\x05 12;-3.5"),
        QOR::Fuzz::BytesOf("\x06 1,0.5,0,1"), QOR::Fuzz::BytesOf("\x07particle:/Hall/Fire?Spark"),
        QOR::Fuzz::BytesOf("\x08point")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Readers take zero-terminated texts.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int selector = data[0] % 9;
    QOR::Fuzz::ObjectsMade made;
    if (selector <= 6) {
        QOR::Property value;
        value.FromString(text.c_str(), selector);
        made.Add(value);
        (void)value.ToString();
        QOR::Property again;
        again.FromString(value.ToString().c_str(), value.GetKind());
        made.Add(again);
    } else if (selector == 7) {
        QOR::GUDPointer pointer;
        pointer.Parse(text.c_str());
        made.Add(pointer.object);
        QOR::GUDPointer again;
        again.Parse(pointer.ToString().c_str());
        made.Add(again.object);
    } else {
        const int32_t kind = QOR::Property::KindFromName(text.c_str());
        if (kind < 0 || kind > QOR::Property::kColor)
            std::abort();
        (void)QOR::Property::GetKindName(kind);
    }
    return 0;
}
