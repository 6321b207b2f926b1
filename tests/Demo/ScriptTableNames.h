/*
 * Holds one shared, read-only lookup from each of six script table names (Scriptable, Scene,
 * Object, Game, TaskList, Achievement) to the set of function names that table offers. A caller
 * picks a table by its name, then tests whether a function name is in that table's set. Nothing
 * else here keeps state, and no call order is needed.
 */
#pragma once

// The names of every function of the engine's script tables, by table: the demo's scripts may call
// only these.

#include <map>
#include <set>
#include <string>

namespace QOR::DemoTest {

// Returns a reference to a function-local static, built on the first call and then kept for the
// rest of the program, so the reference never dangles. Because the function is inline in a header,
// every translation unit that includes it shares that one static map. C++11 also makes that first
// build safe when several threads reach it at once.
inline const std::map<std::string, std::set<std::string>>& ScriptTableNames()
{
    // Each table has a std::set, so a membership test is a logarithmic lookup and a name listed
    // twice in a table counts once. The same name can sit in more than one table, such as GetName
    // in Scriptable and Achievement, or SetSize and LoadGraphics in both Scene and Object. A check
    // must therefore name its table. For example, ScriptTableNames().at("Object").count("Hide") is
    // 1, while the same test on "Scene" gives 0. Calling at() with a table name that is not a key
    // throws std::out_of_range; find() returns end() for it instead.
    static const std::map<std::string, std::set<std::string>> names = {
        {"Scriptable", {
            "GetCType", "GetFlags", "SetName", "GetName", "SetClass", "GetClass", "Is", "GetType", "GetPath",
            "SetTimer", "GetTimer", "ClearParticles", "SetDirty", "CallEvent", "CallEventIfPresent",
            "ExecuteEvent", "HasEventHandler", "AddEventHandlerCompiled", "AddEventHandler", "SetProperty",
            "GetProperty", "SetTrue", "SetFalse", "SwapTrueFalse", "ExecuteQuestionEvent", "ExecuteCodeInThread",
            "RunEventHandler",
        }},
        {"Scene", {
            "GetObjectByName", "GetObjectByNameIgnoreCase", "GetObject", "GetObjectIndex", "GetObjectAt",
            "GetObjectAtPoint", "GetNthObject", "GetObjectCount", "GetSceneByName", "Deactivate", "Activate",
            "GetWasActivated", "LoadGraphics", "UnloadGraphics", "EnterLocation", "ExitLocation", "SetVisited",
            "GetVisited", "GetLastVisited", "GetLoaded", "GetLoadedGraphics", "GetEstimatedImagesSize",
            "WaitForSceneLoad", "SetInterface", "GetInterface", "GetParentScene", "DrawSceneToCacheTexture",
            "SetSize", "GetSize", "GetSceneBoundsOnScreen", "GetScreenRectCache", "SetClipToSize", "GetClipToSize",
            "SetDrawSelf", "GetDrawSelf", "SetSceneCacheColor", "GetSceneCacheColor", "GetLocalMousePos",
            "SetCleanParticlesOnDeactivate", "GetCleanParticlesOnDeactivate", "SetMusic", "GetMusic", "SetPaused",
            "GetPaused", "GetActive", "SetLoadingBehavior", "GetLoadingBehavior", "Unload", "Load",
            "SetSaveBehavior", "GetSaveBehavior", "Objects",
        }},
        {"Object", {
            "IsInside", "Hide", "Show", "StartEffect", "StopEffect", "IsEffectStarted", "SetEffectParam",
            "GetEffectParam", "PauseEffect", "UnpauseEffect", "IsEffectPaused", "EnsureEffect",
            "GetCurrentSequence", "StartSequence", "RestartSequence", "StopSequence", "IsSequenceStarted",
            "AdvanceSequence", "GetCurrentSequencePointType", "SetPickingType", "GetPickingType", "SetShown",
            "GetShown", "GetLocked", "SetLocked", "SetCursor", "GetCursor", "SetAlpha", "GetAlpha",
            "GetTotalAlpha", "SetGroupName", "GetGroupName", "SetPause", "GetPause", "GetLocalMousePos",
            "SetFocusable", "GetFocusable", "GetHasKeyboardFocus", "GetShapeType", "SetShapeType", "GetShapeArea",
            "GetRandomPointInside", "TracePolygon", "GetPolygonPointCount", "GetPolygonPoint", "GetDocking",
            "SetDocking", "SetSize", "GetSize", "GetBoundsInLocal", "GetPosition", "SetPosition", "MovePosition",
            "GetAbsolutePosition", "SetAbsolutePosition", "GetRotation", "SetRotation", "GetScale", "SetScale",
            "GetPivot", "SetPivot", "GetUVOffset", "SetUVOffset", "GetClipBounds", "SetClipBounds", "GetClip",
            "SetClip", "GetParentScene", "GetSibling", "GetObject", "SetWindowedScene", "GetWindowedScene",
            "SetParentObject", "GetParentObject", "GetChildObjects", "SetBlendingMode", "GetBlendingMode",
            "SetBlendingColor", "GetBlendingColor", "SetCurrentAnimation", "GetCurrentAnimationName",
            "HasAnimation", "SetAnimationSpeed", "SetAnimationFrame", "GetAnimationFrame",
            "GetAnimationFramesCount", "StartAnimation", "StopAnimation", "RestartAnimation", "SetExternalFrames",
            "SetInternalFrames", "GetFrameBounds", "SetFramePosition", "SetFrameScale", "DrawFrame",
            "DrawObjectImmediate", "DrawFrameTinted", "LoadAnimation", "LoadParticleSystem", "UnloadAnimation",
            "UnloadParticleSystem", "IsAnimationLoaded", "GetAnimationCount", "SetLabelColor", "SetLabelAlign",
            "SetLabelShown", "SetLabelScale", "GetLabelTextLength", "GetLabelTextWidth", "GetLabelFontHeight",
            "GetLabelUTF8Text", "IsPickable", "SetTransformParticles", "GetTransformParticles", "SetEmitterTarget",
            "HasParticleType", "SetEmitterParticleType", "SetEmitterRunning", "SetEmitterPPS", "EmitParticles",
            "EmitParticlesTo", "SetParticleTypeParamNumber", "SetParticleTypeParamPoint",
            "SetParticleTypeParamColor", "Temp_SetVideoParams", "PlayVideo", "StopVideo", "SetVideoLooped",
            "SetNoSceneClip", "GetNoSceneClip", "SetGraphicSlotPosition", "UnloadGraphics", "LoadGraphics",
            "SetObjectLoading", "GetObjectLoading", "GetCachedLoaded", "IsLoaded", "BytesToLoad", "SetNonHintable",
            "GetNonHintable", "SetHintTarget", "GetHintTarget", "SetFadeSpeed", "GetFadeSpeed", "GetActivated",
            "GetCachedGlobalTranslation", "SetLabel",
        }},
        {"Game", {
            "IsTablet", "GetPlatformName", "IsNoQuit", "SetCVar", "GetCVar", "GetTranslationMetadata",
            "HasTranslationRecord", "GetCurrentLanguage", "CallGlobalEvent", "GetHint", "GetGlint",
            "GetAchievement", "GetAllAchievements", "DEBUG_ResetAllAchievements", "GetRootDataPath",
            "LoadTextFile", "GetLoadedPercent", "IsLoaded", "OnChangedLocation", "LoadAccessibleScenes",
            "LoadAccessibleScenesFrom", "GetWaitForScenes", "SetWaitForScenes",
            "GetEstimatedTotalLoadedSceneMemorySize", "GetLastMousePos", "GetLastButtons", "GetCurrentMousePos",
            "GetCurrentButtons", "GetMouseOverObject", "GetMouseDownObject", "GetKeyboardFocusObject",
            "SetKeyboardFocusObject", "FocusKeyboard", "LoseKeyboardFocus", "StartTextInput", "StopTextInput",
            "GetBlockInputCounter", "SetBlockInputCounter", "BlockInput", "UnblockInput", "GetFingers", "DrawText",
            "DrawTextDirect", "GetFontHeight", "SetResolution", "GetResolution", "GetWindowSize", "GetFullscreen",
            "SetFullscreen", "DrawToLoadingCache", "SetItemSize", "GetItemSize", "SetCurrentLocation",
            "GetCurrentLocation", "SetCurrentInterface", "GetCurrentInterface", "GetDifficulty", "SetDifficulty",
            "GetEndGame", "SetEndGame", "GetTotalGameTime", "GetScene", "Get", "GetCursorsScene",
            "GetInterfaceScene", "GetInterfaceMainScene", "GetInterfaceHOScene", "GetLocationsScene",
            "GetClassesScene", "GetClassObject", "GetMusicVolume", "SetMusicVolume", "GetGlobalSoundVolume",
            "SetGlobalSoundVolume", "PlaySound", "StopSound", "PauseSound", "IsSoundPlaying", "SetSoundVolume",
            "GetSoundPosition", "SeekSound", "GetSoundLength", "PlayMusic", "PauseMusic", "StopMusic",
            "StopAllSounds", "FreezeAllSounds", "GetSoundTags", "GetSoundsByTag", "PlayRandomSound",
            "GetCursorObject", "GetCursorName", "SetUseHardwareCursors", "GetUseHardwareCursors",
            "SetCursorChangeDisabled", "GetCursorChangeDisabled", "SetCursor", "SetCursorIcon", "SetCursorGraphic",
            "LoadGame", "SaveGame", "SaveStateExists", "DeleteSaveState", "SaveProfileData", "LoadProfileData",
            "IsSingleProfileMode", "GetCurrentProfileName", "GetReadableProfileName", "SetCurrentProfile",
            "CreateProfile", "DeleteProfile", "ProfileExists", "GetProfileList", "SetSaveDisabled",
            "GetSaveDisabled", "SetFirstRun", "GetFirstRun", "GetTaskEntry", "GetTaskCount", "GetNthTask",
            "UpdateMap", "ShowSocialOverlay", "GetSocialModuleName", "IsAPILoaded", "StartConnectingAPI",
            "DisconnectAPI", "IsAPIConnected", "ShareAchievement", "ShowInterstitial", "TrackEvent",
            "StartTimedEvent", "EndTimedEvent", "IsDebugVersion", "ReportError", "ReportInfo", "ReportWarning",
            "LogDebug", "LogVerbose", "DEBUG_GetAllHintableOnScene", "OpenWebsite", "CopyToMyPictures",
            "ExitToMainMenu", "GetTranslationFormatted",
        }},
        {"TaskList", {
            "SetConnectedScene", "GetConnectedScene", "SetID", "GetID", "SetDescriptionKey", "GetDescriptionKey",
            "SetDifLevel", "GetDifLevel", "SetParent", "GetParent", "SetFlag", "UnsetFlag", "GetFlag", "GetState",
            "Start", "Complete", "GetChild", "GetNode", "AddProgress", "GetProgress", "GetChildrenCount",
            "GetNthChild", "GetHintCount", "GetNthHint",
        }},
        {"Achievement", {
            "GetName", "GetIsSecret", "GetRevealedOnProgress", "GetFailable", "GetShowProgress", "GetMaxProgress",
            "GetRevealed", "GetFailed", "GetAchieved", "GetStartedTime", "GetCurrentProgress", "GetPropertyList",
            "SetProperty", "GetProperty", "GetPropertyNames", "Start", "Reset", "ResetProgress", "Fail", "Reveal",
            "AddProgress", "SetProgress", "Achieve",
        }},
    };
    // Hands back the same const map on every call, so callers that keep the reference can never
    // change the lists.
    return names;
}

} // namespace QOR::DemoTest
