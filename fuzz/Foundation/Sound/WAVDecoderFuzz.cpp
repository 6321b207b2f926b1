// Feeds arbitrary bytes to the RIFF WAVE decoder: open, read, seek and read again, close. A file
// it cannot play is refused with no samples; nothing is read outside the bytes.
#include "Foundation/Sound/SoundTestFiles.h"
#include "FuzzSupport.h"
#include "SoundDecoderFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace QOR::SoundTest;
    QOR::Fuzz::ContinueAfterReports();
    // Each seed ends with the four bytes of a seek position.
    auto seed = [](Bytes file) {
        file.insert(file.end(), {0x10, 0x00, 0x00, 0x00});
        return file;
    };
    QOR::Fuzz::WriteSeedsIfAsked({seed(MakeWav(2, CountingStereo(300))), seed(MakeWav(1, Constant(301, 1234))),
        seed(RiffFile([] {
            Bytes chunks;
            PutChunk(chunks, "LIST", {'I', 'N', 'F', 'O'});
            PutChunk(chunks, "fmt ", FormatChunkBody(1, 8, 11025));
            PutChunk(chunks, "data", {1, 2, 3}, true);
            return chunks;
        }()))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QOR::Fuzz::DecodeSound(QOR::SoundSystem::kFormatWav, data, size);
    return 0;
}
