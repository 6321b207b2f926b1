#include "Foundation/Config/CVars.h"

namespace QOR {

// Registration order is the order below, which is also the order Config is applied in.
CVar<uint64_t> cvInitialSerializationOutputStringBufferSize("cvInitialSerializationOutputStringBufferSize", 786432);
CVar<bool> cvCheckDeserializationType("cvCheckDeserializationType", false);
CVar<bool> cvShowAllHintable("cvShowAllHintable", false);
CVar<std::string> cvPublisherName("cvPublisherName", "Corvista");
CVar<std::string> cvGameName("cvGameName", "Tarnhollow");
CVar<std::string> cvShortGameName("cvShortGameName", "Gloamwick");
CVar<std::string> cvDefaultLanguage("cvDefaultLanguage", "en");
CVar<bool> cvShowFPS("cvShowFPS", false);
CVar<bool> cvForceIsTablet("cvForceIsTablet", false);
CVar<bool> cvForceIsNoQuit("cvForceIsNoQuit", false);
// Its change callback is the renderer's (SetVSync), set when the renderer starts.
CVar<bool> cvVSync("cvVSync", false);
CVar<bool> cvMoveCursorWhenMouseUpOnTablets("cvMoveCursorWhenMouseUpOnTablets", true);
CVar<float> cvMusicFadeSpeed("cvMusicFadeSpeed", 1.0f);
CVar<bool> cvShowClickedObjects("cvShowClickedObjects", false);
CVar<bool> cvDebugClickedObjects("cvDebugClickedObjects", false);
CVar<uint64_t> cvSceneMemoryLimit("cvSceneMemoryLimit", 0);
CVar<uint64_t> cvMinimumMemoryRequirement("cvMinimumMemoryRequirement", 268435456);
CVar<uint64_t> cvMaximumMemoryRequirement("cvMaximumMemoryRequirement", 1073741824);
CVar<bool> cvSaveOnChangeLocation("cvSaveOnChangeLocation", true);
CVar<double> cvEmulatedResolutionX("cvEmulatedResolutionX", 1542);
CVar<double> cvEmulatedResolutionY("cvEmulatedResolutionY", 1024);
CVar<float> cvMinVisibleRectX("cvMinVisibleRectX", 131);
CVar<float> cvMinVisibleRectY("cvMinVisibleRectY", 34);
CVar<float> cvMinVisibleRectWidth("cvMinVisibleRectWidth", 1280);
CVar<float> cvMinVisibleRectHeight("cvMinVisibleRectHeight", 866);
CVar<bool> cvShowHandledEvents("cvShowHandledEvents", false);
CVar<unsigned char> cvPixelPickingAlphaThreshold("cvPixelPickingAlphaThreshold", 8);
CVar<double> cvScaledPPSArea("cvScaledPPSArea", 10000);
// The application token of a beta-testing and analytics service. A token is no thing to build into
// the program: content that uses the service supplies it through Config. Nothing reads it yet.
CVar<std::string> cvTestFlightID("cvTestFlightID", "");
CVar<int> cvMaximumTextureCommandProcessingTimeMS("cvMaximumTextureCommandProcessingTimeMS", 20);

void LinkEngineCVars() {}

} // namespace QOR
