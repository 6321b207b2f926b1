#include "Graphics/ParticlePool.h"

#include "Foundation/Math/TransformStack.h"
#include "Foundation/Report/Report.h"
#include "Graphics/ParticleSystem.h"
#include "Resources/ImageResource.h"
#include "Resources/Transformation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QOR {
namespace {

// The list of every pool; main thread only, like the pools.
ParticlePool* firstPool = nullptr;

// The frame a particle shows: the whole part of speed x age taken as an unsigned 32-bit number, as
// the content was made for (a negative product wraps), and one that is not a number, or too large to
// mean a frame, shows the first.
uint32_t FrameNumber(float animationSpeed, float age)
{
    const double position = double(animationSpeed) * double(age);
    if (!(std::fabs(position) < 9.0e18))
        return 0;
    return uint32_t(int64_t(position));
}

} // namespace

void Particle::Advance(float t)
{
    age += t;
    vx += ax * t;
    vy += ay * t;
    x += vx * t;
    y += vy * t;
    rotation += rotationSpeed * t;
}

ParticlePool::ParticlePool() : next_(firstPool)
{
    if (firstPool)
        firstPool->previous_ = this;
    firstPool = this;
}

ParticlePool::~ParticlePool()
{
    if (previous_)
        previous_->next_ = next_;
    else
        firstPool = next_;
    if (next_)
        next_->previous_ = previous_;
}

Particle* ParticlePool::AllocateParticle()
{
    if (freeCount_ != 0) {
        for (size_t index = firstFree_; index < slots_.size(); ++index) {
            Particle& slot = slots_[index];
            if (!slot.type) {
                --freeCount_;
                firstFree_ = index + 1;
                slot = Particle();
                return &slot;
            }
        }
        freeCount_ = 0;
    }
    if (slots_.size() >= kMaxParticles) {
        if (!fullReported_)
            ReportWarning("A particle pool holds %u particles, as many as it can: no more are emitted into it "
                          "until some die", unsigned(kMaxParticles));
        fullReported_ = true;
        return nullptr;
    }
    slots_.emplace_back();
    firstFree_ = slots_.size();
    return &slots_.back();
}

void ParticlePool::UpdateSlots(double timeStep)
{
    const float t = float(timeStep);
    size_t freeSlots = 0;
    firstFree_ = slots_.size();
    for (size_t index = 0; index < slots_.size(); ++index) {
        Particle& p = slots_[index];
        // Written so that a life that is not a number ends the particle instead of keeping it for ever.
        if (p.type && !(p.age + t <= p.life))
            p.type = nullptr;
        if (!p.type) {
            if (freeSlots++ == 0)
                firstFree_ = index;
            continue;
        }
        p.Advance(t);
        p.size *= std::pow(p.type->GrowthFactor, t);
    }
    freeCount_ = freeSlots;
}

void ParticlePool::DrawLive(Point offset, float alpha)
{
    // Particles are drawn whole: no scroll, no clipping.
    const DrawingModifications plain;
    for (const Particle& p : slots_) {
        const ParticleType* type = p.type;
        if (!type)
            continue;
        const float left = p.life - p.age;
        float fade = 1.0f;
        if (type->FadeOutTime > left)
            fade = left / type->FadeOutTime;
        else if (type->FadeInTime > p.age)
            fade = p.age / type->FadeInTime;

        std::vector<Frame>* frames = const_cast<ParticleType*>(type)->Animation.GetFrames();
        // A type without frames has no picture: its particles live on unseen.
        if (!frames || frames->empty())
            continue;
        Frame& frame = (*frames)[FrameNumber(type->Animation.AnimationSpeed, p.age) % frames->size()];
        Resource::Image* image = frame.AcquireImage();
        if (!image)
            continue;
        const float halfWidth = frame.Size.x * 0.5f;
        const float halfHeight = frame.Size.y * 0.5f;
        Transformation placement;
        placement.Translation = {offset.x + p.x - halfWidth, offset.y + p.y - halfHeight};
        placement.Rotation = p.rotation;
        placement.Scale = {p.size, p.size};
        placement.Pivot = {halfWidth, halfHeight};

        // A particle of no life is at its end colour.
        const float progress = p.life > 0.0f ? p.age / p.life : 1.0f;
        const Color& from = type->StartColor;
        const Color& to = type->EndColor;
        const Color color{from.r + (to.r - from.r) * progress, from.g + (to.g - from.g) * progress,
            from.b + (to.b - from.b) * progress, from.a + (to.a - from.a) * progress};

        PushTransform(placement.GetMatrix());
        image->Draw(placement, plain, alpha * fade, color, type->Blending);
        PopTransform();
    }
}

void ParticlePool::Clear()
{
    slots_.clear();
    freeCount_ = 0;
    firstFree_ = 0;
    fullReported_ = false;
}

void ParticlePool::PurgeLocal(const ParticleSystem& system)
{
    for (size_t index = 0; index < slots_.size(); ++index) {
        Particle& p = slots_[index];
        if (p.type && p.type->GetSystem() == &system) {
            p.type = nullptr;
            ++freeCount_;
            firstFree_ = std::min(firstFree_, index);
        }
    }
}

void ParticlePool::PurgeSystem(const ParticleSystem& system)
{
    for (ParticlePool* pool = firstPool; pool; pool = pool->next_) {
        if (pool->freeCount_ != pool->slots_.size())
            pool->PurgeLocal(system);
    }
}

} // namespace QOR
