/*
 * Checks that interning equal texts gives one shared pointer, and that a null text interns the
 * same as the empty one.
 */
#include "Foundation/Strings.h"
#include "Foundation/Symbol.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

TEST(Symbol, EqualTextsShareOnePointer)
{
    Symbol a = Symbol::Intern("Click");
    // A separate buffer, so an equal pointer must come from interning rather than from a shared
    // literal.
    std::string copy = "Click";
    EXPECT_EQ(a.c_str(), Symbol::Intern(copy.c_str()).c_str());
    EXPECT_EQ(Symbol::Intern(static_cast<const char*>(nullptr)).c_str(), Symbol::Intern("").c_str());
}

} // namespace
} // namespace QOR
