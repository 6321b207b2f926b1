#include "Foundation/Lua/LuaBytecode.h"

#include "Foundation/Lua/LuaChunkFormat.h"

#include <cstring>

namespace QOR {
namespace {

using namespace LuaChunk;

class Stripper {
public:
    Stripper(std::string_view chunk, std::vector<uint8_t>& out) : data_(chunk), out_(out) {}

    bool Run()
    {
        unsigned char header[kHeaderSize];
        BuildHeader(header);
        if (data_.size() < kHeaderSize || std::memcmp(data_.data(), header, kHeaderSize) != 0)
            return false;
        if (!Copy(kHeaderSize) || !Function(0))
            return false;
        return position_ == data_.size();
    }

private:
    bool Function(int depth)
    {
        if (depth > kMaxNesting)
            return false;
        // linedefined, lastlinedefined, numparams, is_vararg, maxstacksize
        if (!Copy(2 * sizeof(int) + 3))
            return false;
        int count = 0;
        if (!CopyCount(count) || !CopyItems(count, kInstructionSize))
            return false;
        if (!CopyCount(count))
            return false;
        for (int i = 0; i < count; ++i) {
            if (position_ >= data_.size())
                return false;
            const unsigned char type = static_cast<unsigned char>(data_[position_]);
            if (!Copy(1))
                return false;
            bool ok = true;
            switch (type) {
            case kNil: break;
            case kBoolean: ok = Copy(1); break;
            case kNumber: ok = Copy(sizeof(lua_Number)); break;
            case kString: ok = CopyString(); break;
            default: return false;
            }
            if (!ok)
                return false;
        }
        if (!CopyCount(count))
            return false;
        for (int i = 0; i < count; ++i)
            if (!Function(depth + 1))
                return false;
        // upvalues: instack and idx bytes
        if (!CopyCount(count) || !CopyItems(count, 2))
            return false;
        return StripDebug();
    }

    bool StripDebug()
    {
        int count = 0;
        if (!SkipString() || !ReadCount(count) || !Skip(size_t(count), sizeof(int)))
            return false;
        if (!ReadCount(count))
            return false;
        for (int i = 0; i < count; ++i)
            if (!SkipString() || !Skip(2, sizeof(int)))
                return false;
        if (!ReadCount(count))
            return false;
        for (int i = 0; i < count; ++i)
            if (!SkipString())
                return false;
        // No source, and empty line table, locals and upvalue names.
        const size_t noSource = 0;
        const int none = 0;
        Append(&noSource, sizeof(noSource));
        for (int i = 0; i < 3; ++i)
            Append(&none, sizeof(none));
        return true;
    }

    size_t Remaining() const { return data_.size() - position_; }

    bool Copy(size_t size)
    {
        if (size > Remaining())
            return false;
        Append(data_.data() + position_, size);
        position_ += size;
        return true;
    }

    bool CopyItems(int count, size_t itemSize) { return size_t(count) <= Remaining() / itemSize && Copy(size_t(count) * itemSize); }

    bool Skip(size_t count, size_t itemSize)
    {
        if (count > Remaining() / itemSize)
            return false;
        position_ += count * itemSize;
        return true;
    }

    bool ReadCount(int& count)
    {
        if (sizeof(int) > Remaining())
            return false;
        std::memcpy(&count, data_.data() + position_, sizeof(int));
        position_ += sizeof(int);
        return count >= 0;
    }

    bool CopyCount(int& count)
    {
        const size_t start = position_;
        if (!ReadCount(count))
            return false;
        Append(data_.data() + start, sizeof(int));
        return true;
    }

    bool ReadSize(size_t& size)
    {
        if (sizeof(size_t) > Remaining())
            return false;
        std::memcpy(&size, data_.data() + position_, sizeof(size_t));
        position_ += sizeof(size_t);
        return size <= Remaining();
    }

    bool CopyString()
    {
        const size_t start = position_;
        size_t size = 0;
        if (!ReadSize(size))
            return false;
        Append(data_.data() + start, sizeof(size_t));
        return Copy(size);
    }

    bool SkipString()
    {
        size_t size = 0;
        if (!ReadSize(size))
            return false;
        position_ += size;
        return true;
    }

    void Append(const void* bytes, size_t size)
    {
        const auto* begin = static_cast<const uint8_t*>(bytes);
        out_.insert(out_.end(), begin, begin + size);
    }

    std::string_view data_;
    size_t position_ = 0;
    std::vector<uint8_t>& out_;
};

} // namespace

bool StripLuaBytecode(std::string_view chunk, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(chunk.size());
    if (Stripper(chunk, out).Run())
        return true;
    out.clear();
    return false;
}

} // namespace QOR
