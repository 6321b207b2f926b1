#pragma once

// A graphic's saved text and the graphic read back from one, as an object's record writes and reads
// its slots: for the tests of each kind of graphic and of the objects that hold them.

#include "Foundation/Serialization/Serializer.h"
#include "Graphics/Graphic.h"

#include <memory>
#include <string>
#include <string_view>

namespace QOR::GraphicsTest {

inline std::string Saved(const Graphic& graphic)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteGraphic(&graphic);
    std::string text = out.Output();
    out.End();
    return text;
}

// Made by the factory as the object reader makes it; null when the text holds no graphic.
inline std::unique_ptr<Graphic> Read(std::string_view text)
{
    Serializer in;
    std::unique_ptr<Graphic> graphic;
    if (in.BeginReadText(text, Serializer::ParseFailure::Quiet))
        in.ReadGraphic(graphic);
    in.End();
    return graphic;
}

} // namespace QOR::GraphicsTest
