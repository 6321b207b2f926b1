#pragma once

#include "Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

// Writing the generated files. Every writer creates the missing folders of its path and returns
// false, with the reason in `error`, when the file cannot be written whole.
namespace QorDemo {

bool MakeParentFolders(const std::string& path, std::string& error);
bool WriteBytes(const std::string& path, const void* data, size_t size, std::string& error);
bool WriteText(const std::string& path, const std::string& text, std::string& error);

// 8-bit RGBA PNG (with transparency) through libpng's simplified writer.
bool WritePng(const std::string& path, const Canvas& canvas, std::string& error);
// Baseline JPEG of the picture over black, through libjpeg.
bool WriteJpeg(const std::string& path, const Canvas& canvas, int quality, std::string& error);

} // namespace QorDemo
