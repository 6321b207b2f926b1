#include "Resources/ImageResource.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Renderer/Renderer.h"
#include "Foundation/Report/Report.h"
#include "Resources/ResourceManager.h"
#include "Resources/Transformation.h"

#include <cmath>
#include <limits>

namespace QOR {

ResourceRef ResourceManager::GetImage(std::string_view name)
{
    return GetOrCreate<Resource::Image>(name);
}

namespace Resource {
namespace {

// Pieces thinner than this are not drawn.
constexpr double kSmallestPiece = 1e-8;

// The floor-based remainder, so that a scroll of either sign lands in [0, size).
double WrapOffset(double offset, double size)
{
    if (size == 0.0)
        return offset;
    return offset - std::floor(offset / size) * size;
}

bool FitsInt32(double value)
{
    return value >= double(std::numeric_limits<int32_t>::min()) && value <= double(std::numeric_limits<int32_t>::max());
}

} // namespace

Image::~Image()
{
    FreeData();
}

int32_t Image::Load()
{
    if (!CanStartLoad())
        return 1;
    Texture* texture = nullptr;
    bool uploadedHere = false;
    if (TheRenderer != nullptr) {
        // Off the render thread the upload is queued and its flag belongs to the render thread, so
        // only a load on the render thread may look at it.
        uploadedHere = TheRenderer->OnRenderThread();
        // Images are drawn only within their own rectangle (scrolls wrap by pieces, never by texture
        // coordinates) and never written to, so small ones may share a page with others.
        texture = TheRenderer->LoadTexture(GetPath().c_str(), true);
    }
    if (texture == nullptr) {
        ReportError("Could not load image {%s}", GetPath().c_str());
        SetState(State::Failed);
        return 1;
    }
    texture_.store(texture, std::memory_order_release);
    SetState(uploadedHere && texture->uploaded ? State::Ready : State::Loaded);
    return 0;
}

void Image::FreeData()
{
    Texture* texture = texture_.exchange(nullptr, std::memory_order_acq_rel);
    if (texture != nullptr && TheRenderer != nullptr)
        TheRenderer->FreeTexture(texture);
}

bool Image::IsReady()
{
    const Texture* texture = texture_.load(std::memory_order_acquire);
    // Asked at every draw of every frame: a ready image answers without the promotion's call.
    if (texture != nullptr && GetState() == State::Ready)
        return true;
    return texture != nullptr && PromoteWhenUploaded(texture);
}

Point Image::GetPixelSize()
{
    const Texture* texture = GetTexture();
    return texture != nullptr ? Point{texture->fullWidth, texture->fullHeight} : Point{};
}

bool Image::StoredPixel(const Texture& texture, Point point, int32_t& x, int32_t& y) const
{
    // Points come from the mouse and from scripts: anything beyond the integers is no pixel, and
    // must never reach a conversion whose result would be undefined.
    if (!FitsInt32(point.x) || !FitsInt32(point.y) || texture.fullWidth <= 0.0f || texture.fullHeight <= 0.0f)
        return false;
    const double scaledX = double(int32_t(point.x)) * double(texture.width / texture.fullWidth);
    const double scaledY = double(int32_t(point.y)) * double(texture.height / texture.fullHeight);
    if (!FitsInt32(scaledX) || !FitsInt32(scaledY))
        return false;
    x = int32_t(scaledX);
    y = int32_t(scaledY);
    return true;
}

uint32_t Image::GetPixel(Point point)
{
    const Texture* texture = GetTexture();
    int32_t x = 0;
    int32_t y = 0;
    if (texture == nullptr || TheRenderer == nullptr || !StoredPixel(*texture, point, x, y))
        return 0;
    return TheRenderer->ReadTexturePixel(texture, x, y);
}

uint8_t Image::GetAlpha(Point point)
{
    const Texture* texture = GetTexture();
    int32_t x = 0;
    int32_t y = 0;
    if (texture == nullptr || !StoredPixel(*texture, point, x, y))
        return 0;
    return texture->GetAlphaAt(x, y);
}

void Image::Draw(const Transformation& transformation, const DrawingModifications& mods, float alpha,
    const Color& color, int32_t blendMode)
{
    if (mods.DrawsWhole()) {
        DrawWhole(CurrentTransform(), transformation, alpha, color, blendMode);
        return;
    }
    Texture* texture = GetTexture();
    // A frame scaled to nothing shows nothing, and its scroll would divide by the scale.
    if (texture == nullptr || transformation.Scale.x == 0.0f || transformation.Scale.y == 0.0f)
        return;
    const float width = texture->fullWidth;
    const float height = texture->fullHeight;

    // The scroll in picture pixels, brought into the picture: the point (ox, oy) is drawn at the frame's
    // origin, and what leaves at the left and top comes back at the right and bottom.
    const double ox = WrapOffset(double(mods.UVOffset.x) / double(transformation.Scale.x), width);
    const double oy = WrapOffset(double(mods.UVOffset.y) / double(transformation.Scale.y), height);
    const double w = width;
    const double h = height;
    const double pieces[4][4] = {{ox, oy, w, h}, {ox, 0.0, w, oy}, {0.0, 0.0, ox, oy}, {0.0, oy, ox, h}};
    for (const auto& piece : pieces) {
        const double a = piece[0], b = piece[1], c = piece[2], d = piece[3];
        if (!(c - a > kSmallestPiece && d - b > kSmallestPiece))
            continue;
        const Point shift{float(w - c), float(h - d)};
        PushTransform(Matrix3::Translation(shift));
        DrawModified(Point{transformation.Scale.x * shift.x, transformation.Scale.y * shift.y},
            Point{float(a), float(b)}, Point{float(c - a), float(d - b)}, transformation, mods, alpha, color,
            blendMode);
        PopTransform();
    }
}

void Image::DrawModified(Point offset, Point sourcePosition, Point sourceSize, const Transformation& transformation,
    const DrawingModifications& mods, float alpha, const Color& color, int32_t blendMode)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const Point scale = transformation.Scale;
    Point source = sourcePosition;
    Point size = sourceSize;
    if (mods.Clip) {
        // Clipped in the owner's space; the frame's rotation takes no part in the test.
        if (scale.x == 0.0f || scale.y == 0.0f)
            return;
        const Matrix3 placement = Matrix3::ScaleAbout(transformation.Pivot, scale.x, scale.y) *
            Matrix3::Translation(transformation.Translation + offset);
        Point origin = placement.TranslationPart();
        float ownerWidth = scale.x * size.x;
        float ownerHeight = scale.y * size.y;
        Point ownerSource{scale.x * source.x, scale.y * source.y};
        const Rect& bounds = mods.ClipBounds;
        float cut = bounds.left - origin.x;
        if (cut > 0.0f) {
            if (cut > ownerWidth)
                return;
            ownerWidth -= cut;
            origin.x += cut;
            ownerSource.x += cut;
        }
        cut = bounds.top - origin.y;
        if (cut > 0.0f) {
            if (cut > ownerHeight)
                return;
            ownerHeight -= cut;
            origin.y += cut;
            ownerSource.y += cut;
        }
        cut = origin.x + ownerWidth - bounds.right;
        if (cut > 0.0f) {
            if (cut > ownerWidth)
                return;
            ownerWidth -= cut;
        }
        cut = origin.y + ownerHeight - bounds.bottom;
        if (cut > 0.0f) {
            if (cut > ownerHeight)
                return;
            ownerHeight -= cut;
        }
        size = Point{ownerWidth / scale.x, ownerHeight / scale.y};
        source = Point{ownerSource.x / scale.x, ownerSource.y / scale.y};
    }
    const Point start = source - sourcePosition;
    const Matrix3& current = CurrentTransform();
    const Point corners[4] = {current.TransformPoint(start), current.TransformPoint({start.x + size.x, start.y}),
        current.TransformPoint(start + size), current.TransformPoint({start.x, start.y + size.y})};
    DrawQuad(texture, corners, source, size, alpha, color, blendMode);
}

void Image::DrawQuad(Texture* texture, const Point corners[4], Point sourcePosition, Point sourceSize, float alpha,
    const Color& color, int32_t blendMode)
{
    if (texture != nullptr)
        RecordQuad(texture, corners, sourcePosition, sourceSize, alpha, color, blendMode);
}

} // namespace Resource
} // namespace QOR
