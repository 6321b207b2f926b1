// Feeds arbitrary bytes to the Ogg Vorbis decoder: open, read, seek and read again, close. A
// stream it cannot play is refused with no samples; nothing is read outside the bytes.
#include "Foundation/Sound/SoundTestFiles.h"
#include "FuzzSupport.h"
#include "SoundDecoderFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace QOR::SoundTest;
    QOR::Fuzz::ContinueAfterReports();
    auto seed = [](Bytes file) {
        file.insert(file.end(), {0x00, 0x01, 0x00, 0x00});
        return file;
    };
    if (std::getenv("QOR_FUZZ_SEEDS") != nullptr)
        QOR::Fuzz::WriteSeedsIfAsked({seed(EncodeOgg(1, 22050, Tone(1, 2000))), seed(EncodeOgg(2, 44100, Noisy(2, 3000)))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QOR::Fuzz::DecodeSound(QOR::SoundSystem::kFormatOgg, data, size);
    return 0;
}
