#pragma once

#include "Effects/Effect.h"
#include "Foundation/Math/Geometry.h"

namespace QOR {

// Carries its owner around a pivot: for ever, or by a stop angle; with an angular acceleration;
// optionally spiralling in towards the pivot. With y growing downwards, a positive angle turns
// clockwise on the screen.
class RotatedAround : public Effect {
public:
    struct Direction {
        enum : int { Clockwise = 0, ClockwiseByAnAngle = 1, Counterclockwise = 2, CounterclockwiseByAnAngle = 3 };
    };

    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "RotatedAround"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Rotation Direction", "Pivot" (in the owner's translation space), "StopAngle"
    // (radians, for the ByAnAngle directions; the start sets it to -1, none, otherwise), "In time"
    // (a full turn, or the stop angle), "Acceleration", "Stop on change direction", "Approach to
    // pivot speed" (radius lost per second; 0 keeps it).
    int RotationDirection = Direction::Clockwise;
    Point Pivot;
    double StopAngle = 0.0;
    double InTime = 0.0;
    double Acceleration = 0.0;
    bool StopOnChangeDirection = true;
    double GoToSpeed = 0.0;
    // Run-time: where the owner started, its distance from the pivot then, the angular speed and
    // the angle turned so far.
    Point StartPos;
    float StartDistance = 0.0f;
    float AngularSpeed = 0.0f;
    float CurrentAngle = 0.0f;
};

} // namespace QOR
