#pragma once

#include "Foundation/Config/CVar.h"

#include <cstdint>
#include <string>

// The engine's configuration variables: the one place for its tunables. Content overrides them
// through the Lua table Config ("data/config.lua", then "data/global.lua") and scripts through
// SetCVar.
namespace QOR {

extern CVar<uint64_t> cvInitialSerializationOutputStringBufferSize; // bytes reserved by the tagged-text writer
extern CVar<bool> cvCheckDeserializationType;  // the tagged-text reader checks type names
extern CVar<bool> cvShowAllHintable;
extern CVar<std::string> cvPublisherName;      // names the per-user folder
extern CVar<std::string> cvGameName;           // window title, per-user folder, pictures sub-folder
extern CVar<std::string> cvShortGameName;      // default data root
extern CVar<std::string> cvDefaultLanguage;
extern CVar<bool> cvShowFPS;                   // frame rate in the window title
extern CVar<bool> cvForceIsTablet;
extern CVar<bool> cvForceIsNoQuit;
extern CVar<bool> cvVSync;                     // applied only while a window exists
extern CVar<bool> cvMoveCursorWhenMouseUpOnTablets;
extern CVar<float> cvMusicFadeSpeed;
extern CVar<bool> cvShowClickedObjects;
extern CVar<bool> cvDebugClickedObjects;
extern CVar<uint64_t> cvSceneMemoryLimit;      // bytes; 0 means computed at start-up
extern CVar<uint64_t> cvMinimumMemoryRequirement;
extern CVar<uint64_t> cvMaximumMemoryRequirement;
extern CVar<bool> cvSaveOnChangeLocation;
extern CVar<double> cvEmulatedResolutionX;     // design width
extern CVar<double> cvEmulatedResolutionY;     // design height
extern CVar<float> cvMinVisibleRectX;
extern CVar<float> cvMinVisibleRectY;
extern CVar<float> cvMinVisibleRectWidth;
extern CVar<float> cvMinVisibleRectHeight;
extern CVar<bool> cvShowHandledEvents;         // event execution trace; set from "verbose"
extern CVar<unsigned char> cvPixelPickingAlphaThreshold;
extern CVar<double> cvScaledPPSArea;
extern CVar<std::string> cvTestFlightID;
extern CVar<int> cvMaximumTextureCommandProcessingTimeMS;

// Does nothing; referring to it keeps the variables above in every program that uses the registry.
void LinkEngineCVars();

} // namespace QOR
