#pragma once

#include "Effects/Effect.h"
#include "Effects/Interpolation.h"
#include "Foundation/Math/Geometry.h"

namespace QOR {

// Scales its owner to a zoom factor over In time and moves it so that a chosen point of it comes
// to the middle of its scene: a camera closing in on a detail. It ends there.
class ZoomTo : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "ZoomTo"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "To point" (in the owner's unscaled units), "In time", "Zoom factor" (the final
    // scale in x and y), "Interpolation".
    Point Center;
    double InTime = 0.0;
    double ZoomFactor = 0.0;
    int InterpolationFunction = InterpolationKind::Linear;
    // Run-time: the owner's translation and scale at the start.
    Point StartPos;
    Point StartScale;
};

} // namespace QOR
