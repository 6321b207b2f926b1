#pragma once

// What the engine's fuzz targets share: reports that never stop a run, and seed inputs that a
// target writes on request, so that a corpus starts from real files of its format.

#include "Foundation/Report/Report.h"
#include "Platform/MessageBox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace QOR::Fuzz {

using Bytes = std::vector<uint8_t>;

// Warnings are answered No and fatal errors Yes (as a developer choosing to debug), so that every
// input runs to its end. The reports would flood the terminal; QOR_FUZZ_VERBOSE=1 keeps them.
inline void ContinueAfterReports()
{
    const char* verbose = std::getenv("QOR_FUZZ_VERBOSE");
    if (verbose == nullptr || std::strcmp(verbose, "1") != 0)
        (void)std::freopen("/dev/null", "w", stdout);
    Platform::SetMessageBoxAnswerHook([](const char*, const char* caption, int, int) {
        return std::strcmp(caption, "QOR Error") == 0 ? int(kAnswerYes) : int(kAnswerNo);
    });
}

// With QOR_FUZZ_SEEDS naming a folder, writes each seed there as "seed-<n>" (creating the folder),
// before libFuzzer reads its corpus folders.
inline void WriteSeedsIfAsked(const std::vector<Bytes>& seeds)
{
    const char* folder = std::getenv("QOR_FUZZ_SEEDS");
    if (folder == nullptr || *folder == '\0')
        return;
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::filesystem::path path = std::filesystem::path(folder) / ("seed-" + std::to_string(i));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
    }
    std::fprintf(stderr, "wrote %zu seeds into %s\n", seeds.size(), folder);
}

inline Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Reads bytes off the front of an input, zeros once it is used up.
class InputBytes {
public:
    InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }
    uint32_t Next32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Next()) << (8 * i);
        return value;
    }
    const uint8_t* Rest() const { return data_ + position_; }
    size_t RestSize() const { return size_ - position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

} // namespace QOR::Fuzz
