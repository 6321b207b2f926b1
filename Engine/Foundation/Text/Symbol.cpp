#include "Foundation/Text/Symbol.h"

#include <cassert>
#include <cstring>
#include <set>
#include <thread>

namespace QOR {
namespace {

// Byte-wise order (unsigned bytes), the same order as strcmp, with lookups by view so that a hit
// never allocates.
struct PoolOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        return a < b; // char_traits<char>::compare is memcmp: unsigned byte order
    }
};

struct Pool {
    // No lock: main thread only (the loader thread's resource loads do not intern names).
    std::set<std::string_view, PoolOrder> texts;
#ifndef NDEBUG
    std::thread::id owner = std::this_thread::get_id();
#endif
};

Pool& ThePool()
{
    static Pool* pool = new Pool; // lives for the process: Symbols may be read during static teardown
    return *pool;
}

} // namespace

Symbol Symbol::Intern(const char* text)
{
    if (!text || !*text)
        return Symbol(kEmptyText);
    return Intern(std::string_view(text));
}

Symbol Symbol::Intern(std::string_view text)
{
    // The pooled copy is read as a C string: text past a zero byte could never be seen, and would
    // give two Symbols of one visible text.
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return Symbol(kEmptyText);
    Pool& pool = ThePool();
    // The pool has no lock: only the main thread interns.
    assert(pool.owner == std::this_thread::get_id());
    auto found = pool.texts.find(text);
    if (found != pool.texts.end())
        return Symbol(found->data());
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    pool.texts.insert(std::string_view(copy, text.size()));
    return Symbol(copy);
}

void Symbol::ClearPool()
{
    Pool& pool = ThePool();
    for (std::string_view text : pool.texts)
        delete[] text.data();
    pool.texts.clear();
    ++poolGeneration_;
}

size_t Symbol::PoolSize()
{
    return ThePool().texts.size();
}

} // namespace QOR
