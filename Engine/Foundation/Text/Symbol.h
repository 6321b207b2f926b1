#pragma once

#include <cstddef>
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
};

} // namespace QOR

// Hashing by address: equal texts are one pointer.
template <> struct std::hash<QOR::Symbol> {
    size_t operator()(QOR::Symbol symbol) const noexcept { return std::hash<const char*>()(symbol.c_str()); }
};
