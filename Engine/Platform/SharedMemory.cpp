#include "Platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOR::Platform {

SharedMemory::~SharedMemory()
{
    Close();
}

bool SharedMemory::Open(const std::string& name, size_t size)
{
    Close();
    if (size == 0)
        return false;
    int descriptor = shm_open(name.c_str(), O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        return false;
    struct stat info {};
    bool usable = fstat(descriptor, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    // A block shorter than the view would fault on the first read past its end.
    if (usable && static_cast<size_t>(info.st_size) < size)
        usable = ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    void* view = usable ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0) : MAP_FAILED;
    if (view == MAP_FAILED) {
        close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    view_ = static_cast<uint8_t*>(view);
    size_ = size;
    return true;
}

void SharedMemory::Close()
{
    if (view_ != nullptr)
        munmap(view_, size_);
    if (descriptor_ >= 0)
        close(descriptor_);
    view_ = nullptr;
    size_ = 0;
    descriptor_ = -1;
}

std::string SharedMemory::PerUserName(const std::string& base)
{
    return "/" + base + "-" + std::to_string(static_cast<unsigned long>(getuid()));
}

void SharedMemory::Unlink(const std::string& name)
{
    shm_unlink(name.c_str());
}

} // namespace QOR::Platform
