#pragma once

#include <string>

// The demo game's assets, made from nothing but drawn shapes, synthesis and a font of a Debian
// package. Everything goes under a working folder laid out as the engine expects it:
//
//   <work>/data/...           configuration scripts and the pause overlay's pictures
//   <work>/DataLocal/de/...   the overlay's pictures with German texts
//   <work>/qordemo/...        the data root: scenes, scripts, translations, pictures, sounds,
//                             the video, fonts and hardware cursors
//
// Each generator returns false with the reason in `error`.
namespace QorDemo {

// Name of the data root folder inside the working folder (the lower-cased short game name that
// "data/config.lua" gives).
constexpr const char* kDataRootFolder = "qordemo";
// The font file every generated text comes from.
std::string DefaultFontPath();
std::string SerifFontPath();

bool GeneratePictures(const std::string& work, std::string& error);
bool GenerateOverlayPictures(const std::string& work, std::string& error);
bool GenerateSounds(const std::string& work, std::string& error);
bool GenerateVideo(const std::string& work, std::string& error);
bool GenerateCursors(const std::string& work, std::string& error);
bool GenerateFonts(const std::string& work, std::string& error);

// Copies the committed content (scripts, scene files, tables) into the working folder. Tagged-text
// files lose the indentation between their elements on the way: the engine reads a field's value
// from its first child, which a line break would otherwise be.
bool InstallContent(const std::string& content, const std::string& work, std::string& error);
// The same indentation removal on one text; CDATA sections, comments and text values stay as they are.
std::string CompactTaggedText(const std::string& text);

bool GenerateAll(const std::string& content, const std::string& work, std::string& error);

} // namespace QorDemo
