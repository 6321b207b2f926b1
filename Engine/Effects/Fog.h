#pragma once

#include "Effects/Effect.h"

namespace QOR {

// Scrolls its owner's texture offset for ever, wrapped by the owner's width (or height): drifting
// fog, flowing water. It never ends by itself.
class Fog : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "Fog"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Speed" (offset change per second), "Vertical" (scroll V instead of U),
    // "Start offset".
    double Speed = 1.0;
    bool Vertical = false;
    double StartOffset = 0.0;
    // Run-time: the current offset.
    double Offset = 0.0;
};

} // namespace QOR
