#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QOR::Platform {

// A named block of memory shared with other processes of the same user. The name is a POSIX
// shared-memory name ("/" followed by one path component).
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the block, creating it zero-filled with mode 0600 when it does not exist, and maps
    // `size` bytes read-write. Refuses a block that another user owns or that others may write,
    // since whatever is in it is trusted as this user's. False leaves the object closed.
    bool Open(const std::string& name, size_t size);
    void Close();

    bool IsOpen() const { return view_ != nullptr; }
    uint8_t* Data() const { return view_; }
    size_t Size() const { return size_; }

    // "/" + base + "-" + the user's id: one block per user, so users never see each other's.
    static std::string PerUserName(const std::string& base);
    // Removes the name; processes that have it mapped keep their view.
    static void Unlink(const std::string& name);

private:
    uint8_t* view_ = nullptr;
    size_t size_ = 0;
    int descriptor_ = -1;
};

} // namespace QOR::Platform
