// Feeds arbitrary bytes to the ".cur" reader: it must give an error or a whole picture, never read
// outside the bytes or crash.
#include "Platform/CursorFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QOR::Platform::CursorImage image;
    for (int32_t preferred : {32, 256}) {
        if (QOR::Platform::ReadCursorFile(data, size, image, preferred) != QOR::Platform::CursorFileError::None)
            continue;
        if (image.width <= 0 || image.height <= 0 || image.width > QOR::Platform::kMaxCursorSide ||
            image.height > QOR::Platform::kMaxCursorSide ||
            image.pixels.size() != size_t(image.width) * size_t(image.height) * 4 || image.hotSpotX < 0 ||
            image.hotSpotY < 0 || image.hotSpotX >= image.width || image.hotSpotY >= image.height)
            std::abort();
    }
    return 0;
}
