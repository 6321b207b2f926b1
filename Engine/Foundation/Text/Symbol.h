#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace QOR {

// An interned name: equal texts share one pointer, so hot lookups compare names by address.
// Symbols stay valid until the pool is emptied at shutdown.
class Symbol {
public:
    constexpr Symbol() = default;

    // Null and "" give the shared empty text, which is not in the pool. Main thread only.
    static Symbol Intern(const char* text);
    static Symbol Intern(std::string_view text);
    // Frees every pooled text; every Symbol taken before is invalid afterwards.
    static void ClearPool();
    static size_t PoolSize();
    // Changes with every ClearPool: a Symbol taken under another number is invalid. Never 0.
    static uint64_t PoolGeneration() { return poolGeneration_; }

    const char* c_str() const { return text_; }
    operator const char*() const { return text_; }
    bool empty() const { return text_[0] == '\0'; }
    std::string_view view() const { return text_; }

    friend bool operator==(Symbol a, Symbol b) { return a.text_ == b.text_; }
    friend bool operator!=(Symbol a, Symbol b) { return a.text_ != b.text_; }

private:
    // The one empty text, shared by every empty Symbol and never in the pool.
    static constexpr char kEmptyText[] = "";

    explicit constexpr Symbol(const char* text) : text_(text) {}
    const char* text_ = kEmptyText;
    static inline uint64_t poolGeneration_ = 1;
};

// A fixed name that a hot path hands out often: interned at its first use, and again after the
// pool was emptied, instead of looked up at each use. Main thread only, like the pool.
class KeptSymbol {
public:
    explicit constexpr KeptSymbol(const char* text) : text_(text) {}
    Symbol Get()
    {
        if (generation_ != Symbol::PoolGeneration()) {
            symbol_ = Symbol::Intern(text_);
            generation_ = Symbol::PoolGeneration();
        }
        return symbol_;
    }

private:
    const char* text_;
    Symbol symbol_;
    uint64_t generation_ = 0;
};

} // namespace QOR

// Hashing by address: equal texts are one pointer.
template <> struct std::hash<QOR::Symbol> {
    size_t operator()(QOR::Symbol symbol) const noexcept { return std::hash<const char*>()(symbol.c_str()); }
};
