#include "Effects/RotatedAround.h"

#include "Effects/EffectParameters.h"
#include "Foundation/Serialization/Serializer.h"
#include "Records/SavedFields.h"

#include <cmath>

namespace QOR {
namespace {

constexpr double kTwoPi = 6.283185307179586;
const char* const kDirectionNames[] = {"Clockwise", "ClockwiseByAnAngle", "Counterclockwise",
    "CounterclockwiseByAnAngle"};

double Distance(Point a, Point b)
{
    const Point d = b - a;
    return std::sqrt(double(d.x) * d.x + double(d.y) * d.y);
}

} // namespace

void RotatedAround::SetParameter(const char* displayName, const Property& value)
{
    const EffectParameterWrite set(*this, displayName, value);
    set.Choice("Rotation Direction", RotationDirection, kDirectionNames) || set.Position("Pivot", Pivot) ||
        set.Number("StopAngle", StopAngle) || set.Number("In time", InTime) ||
        set.Number("Acceleration", Acceleration) || set.Flag("Stop on change direction", StopOnChangeDirection) ||
        set.Number("Approach to pivot speed", GoToSpeed) || set.Unknown();
}

Property RotatedAround::GetParameter(const char* displayName)
{
    const EffectParameterRead get(*this, displayName);
    if (get.Is("Rotation Direction"))
        return Property(RotationDirection);
    if (get.Is("Pivot"))
        return Property(Pivot);
    if (get.Is("StopAngle"))
        return Property(StopAngle);
    if (get.Is("In time"))
        return Property(InTime);
    if (get.Is("Acceleration"))
        return Property(Acceleration);
    if (get.Is("Stop on change direction"))
        return Property(StopOnChangeDirection);
    if (get.Is("Approach to pivot speed"))
        return Property(GoToSpeed);
    return get.Unknown();
}

void RotatedAround::Save(Serializer& out) const
{
    Effect::Save(out);
    out.WriteField("RotationDirection", RotationDirection);
    out.WriteField("Pivot", Pivot);
    out.WriteField("StopAngle", StopAngle);
    out.WriteField("InTime", InTime);
    out.WriteField("Acceleration", Acceleration);
    out.WriteField("StopOnChangeDirection", StopOnChangeDirection);
    out.WriteField("GoToSpeed", GoToSpeed);
    out.WriteField("StartPos", StartPos);
    out.WriteField("StartDistance", StartDistance);
    out.WriteField("AngularSpeed", AngularSpeed);
    out.WriteField("CurrentAngle", CurrentAngle);
}

void RotatedAround::Load(Deserializer& in)
{
    Effect::Load(in);
    ReadSavedField(in, "RotationDirection", "int", RotationDirection);
    ReadSavedField(in, "Pivot", "Point", Pivot);
    ReadSavedField(in, "StopAngle", "Number", StopAngle);
    ReadSavedField(in, "InTime", "Number", InTime);
    ReadSavedField(in, "Acceleration", "Number", Acceleration);
    ReadSavedField(in, "StopOnChangeDirection", "Bool", StopOnChangeDirection);
    ReadSavedField(in, "GoToSpeed", "Number", GoToSpeed);
    ReadSavedField(in, "StartPos", "Point", StartPos);
    ReadSavedField(in, "StartDistance", "float", StartDistance);
    ReadSavedField(in, "AngularSpeed", "float", AngularSpeed);
    ReadSavedField(in, "CurrentAngle", "float", CurrentAngle);
}

void RotatedAround::OnStart()
{
    StartPos = Owner ? Owner->OwnerTransformation().Translation : Point{};
    StartDistance = float(Distance(Pivot, StartPos));
    const bool byAnAngle = RotationDirection == Direction::ClockwiseByAnAngle ||
        RotationDirection == Direction::CounterclockwiseByAnAngle;
    const double sweep = byAnAngle && StopAngle > 0.0 ? StopAngle : kTwoPi;
    if (!(byAnAngle && StopAngle > 0.0))
        StopAngle = -1.0;
    // Without a duration the speed would be infinite and the first angle no number: the owner
    // stays where it is (the warning below says why).
    AngularSpeed = InTime > 0.0 ? float(sweep / InTime) : 0.0f;
    CurrentAngle = 0.0f;
    CheckInTime(InTime);
}

bool RotatedAround::Update(double step)
{
    const float previous = CurrentAngle;
    AngularSpeed = float(AngularSpeed + Acceleration * step);
    CurrentAngle = float(CurrentAngle + AngularSpeed * step);
    bool reached = false;
    if (StopAngle >= 0.0 && CurrentAngle >= StopAngle) {
        CurrentAngle = float(StopAngle);
        reached = true;
    }
    const bool counterclockwise = RotationDirection == Direction::Counterclockwise ||
        RotationDirection == Direction::CounterclockwiseByAnAngle;
    const double a = counterclockwise ? -double(CurrentAngle) : double(CurrentAngle);
    double x = StartPos.x;
    double y = StartPos.y;
    if (a != 0.0) {
        const Point d = StartPos - Pivot;
        x = Pivot.x + d.x * std::cos(a) - d.y * std::sin(a);
        y = Pivot.y + d.y * std::cos(a) + d.x * std::sin(a);
    }
    Transformation& transformation = Owner->OwnerTransformation();
    if (GoToSpeed != 0.0) {
        const double radius = Distance(Pivot, transformation.Translation);
        // An owner that started on the pivot has no radius to shrink: it has arrived, or, moving
        // away, only turns about itself.
        const bool onPivot = StartDistance == 0.0f;
        const double k = onPivot ? (GoToSpeed >= 0.0 ? 1.0 : 0.0) : 1.0 - (radius - GoToSpeed * step) / StartDistance;
        if (k >= 1.0 && GoToSpeed >= 0.0) {
            // The pivot lies in the owner's own translation space; placing it there keeps a child
            // object on the pivot instead of moving it by its parent's translation.
            transformation.Translation = Pivot;
            Owner->MarkOwnerChanged();
            End();
            return true;
        }
        x += (Pivot.x - x) * k;
        y += (Pivot.y - y) * k;
    }
    transformation.Translation = {float(x), float(y)};
    Owner->MarkOwnerChanged();
    if (StopOnChangeDirection && CurrentAngle < previous)
        End();
    else if (reached)
        End();
    return true;
}

} // namespace QOR
