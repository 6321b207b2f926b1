// Feeds arbitrary bytes to the ".font" metrics reader: it must read them or refuse them, never read
// outside the bytes, loop without end or crash; what it reads must measure without fault.
#include "GameText/FontMetrics.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QOR::FontMetrics metrics;
    if (!metrics.Parse(text)) {
        if (metrics.HasGlyphs() || metrics.MeasureText(u"AV") != 0.0f)
            std::abort();
        return 0;
    }
    // Every parsed font holds the fallback glyph, and every code finds a glyph.
    if (!metrics.HasGlyphs() || metrics.FindGlyph(u'\x7F').code != QOR::FontMetrics::kFallbackCode)
        std::abort();
    const std::u16string sample = u"AV Wo\u00e9\u20ac\x7F";
    metrics.MeasureText(sample);
    metrics.MeasureText(sample, 2, 5);
    // Reading the same text again over the held kerning gives the same font.
    const size_t kerning = metrics.KerningCount();
    const float width = metrics.MeasureText(sample);
    metrics.FreeGlyphs();
    if (metrics.MeasureText(sample) != 0.0f || !metrics.Parse(text) || metrics.KerningCount() != kerning)
        std::abort();
    const float again = metrics.MeasureText(sample);
    if (!(again == width || (std::isnan(again) && std::isnan(width))))
        std::abort();
    return 0;
}
