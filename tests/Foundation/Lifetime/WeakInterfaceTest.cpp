#include "Foundation/Lifetime/WeakInterface.h"

#include <gtest/gtest.h>

#include <memory>

// These tests free an instance and read weak pointers to it in the same function, so an optimising
// GCC sees the freed address handed on and warns; a weak pointer only compares that address with the
// live ones and never follows it once its instance has died.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

using namespace QOR;

namespace {

class Face {
public:
    virtual int Answer() const = 0;

protected:
    ~Face() = default;
};

// The interface is a later base, so its address differs from the Typeable part's.
class Thing : public Typeable, public Face {
public:
    uint32_t GetTypeableType() const override { return MakeTypeCode("THNG"); }
    int Answer() const override { return 42; }
};

} // namespace

TEST(WeakInterfaces, HandOutTheInterfaceOnlyWhileTheInstanceLives)
{
    auto thing = std::make_unique<Thing>();
    WeakInterface<Face> face(thing.get());
    const WeakInterface<Face> copy = face;
    ASSERT_EQ(face.Get(), static_cast<Face*>(thing.get()));
    EXPECT_EQ(face.Entry(), static_cast<Typeable*>(thing.get()));
    EXPECT_EQ(copy.Get()->Answer(), 42);

    thing.reset();
    EXPECT_EQ(face.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(face.Entry(), nullptr);
    EXPECT_FALSE(face);
    EXPECT_TRUE(face.IsSet());

    // A new instance at the same address is not the one that died.
    auto next = std::make_unique<Thing>();
    EXPECT_EQ(face.Get(), nullptr);
}

TEST(WeakInterfaces, AnEmptyOrHalfGivenPairIsNone)
{
    Thing thing;
    EXPECT_EQ(WeakInterface<Face>().Get(), nullptr);
    EXPECT_EQ(WeakInterface<Face>(nullptr).Get(), nullptr);
    // No interface for a live entry (a cross-cast that failed) holds nothing at all.
    const WeakInterface<Face> none(nullptr, &thing);
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_FALSE(none.IsSet());
    WeakInterface<Face> reset(&thing);
    reset.Reset();
    EXPECT_FALSE(reset.IsSet());
}
