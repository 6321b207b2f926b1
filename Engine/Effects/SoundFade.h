#pragma once

#include "Effects/Effect.h"
#include "Effects/Interpolator.h"

#include <string>

namespace QOR {

// Moves the volume of one of the game's named sounds from a start to an end volume along an
// interpolation curve, the way the Interpolator moves an owner value. The owner's own values are
// not touched.
class SoundFade : public Effect {
public:
    void SetParameter(const char* displayName, const Property& value) override;
    Property GetParameter(const char* displayName) override;
    const char* GetTypeName() const override { return "SoundFade"; }
    void Save(Serializer& out) const override;
    void Load(Deserializer& in) override;
    void OnStart() override;
    bool Update(double step) override;

    // Parameters: "Start volume", "End volume", "In time", "Sound name", "At end", "Interpolation".
    double StartValue = 1.0;
    double EndValue = 0.0;
    double InTime = 1.0;
    std::string SoundName;
    int AtEnd = AtEndRule::Stop;
    int InterpolationFunction = InterpolationKind::Linear;

private:
    void SetVolume(double volume) const;
};

} // namespace QOR
