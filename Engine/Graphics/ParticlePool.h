#pragma once

#include "Foundation/Math/Geometry.h"

#include <cstddef>
#include <vector>

namespace QOR {

class ParticleSystem;
struct ParticleType;

// One live particle, in its target's space. A null type marks a free slot.
struct Particle {
    const ParticleType* type = nullptr;
    float x = 0.0f, y = 0.0f;   // position
    float vx = 0.0f, vy = 0.0f; // velocity, units per second
    float ax = 0.0f, ay = 0.0f; // acceleration, units per second squared
    float rotation = 0.0f;      // radians
    float rotationSpeed = 0.0f; // radians per second
    float size = 1.0f;          // scale of the picture
    float age = 0.0f;           // seconds
    float life = 0.0f;          // seconds

    // Moves the particle on by t seconds: velocity first, then position with the new velocity.
    void Advance(float t);
};

// The live particles emitted into one scriptable (an object or a scene), which advances and draws
// them in its own update and draw. Slots are kept and reused, so a steady stream allocates nothing.
//
// Particles point at their particle type, which belongs to some object's particle system. Every
// pool is known to a process-wide list, so that a particle system that goes (or reads new types)
// first takes its particles out of every pool: no particle ever points at a type that has gone.
// Main thread only.
class ParticlePool {
public:
    ParticlePool();
    ~ParticlePool();
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // The most particles one pool holds (48 MiB of slots): a script asking for a burst of two
    // billion would otherwise take all the memory there is, or wait for it.
    static constexpr size_t kMaxParticles = size_t(1) << 20;

    // A slot for a new particle: the first free one, else a new one at the end; null when the pool
    // holds kMaxParticles live ones (the first refusal warns, once per pool until it is cleared).
    // The slot is valid until the next allocation.
    Particle* AllocateParticle();
    // Ages and moves every particle by the step; one whose age would pass its life dies (exactly
    // reaching it lives on), and so does one whose life is not a number. Most objects never receive a
    // particle: their empty pools cost a compare per frame.
    void Update(double timeStep)
    {
        if (!slots_.empty())
            UpdateSlots(timeStep);
    }
    // Draws every live particle with its type's picture, fade and colour, offset by `offset`, under
    // the current transform.
    void Draw(Point offset, float alpha)
    {
        if (freeCount_ != slots_.size())
            DrawLive(offset, alpha);
    }
    // Empties the pool.
    void Clear();

    size_t GetSlotCount() const { return slots_.size(); }
    size_t GetFreeCount() const { return freeCount_; }
    size_t GetLiveCount() const { return slots_.size() - freeCount_; }
    const Particle& GetSlot(size_t index) const { return slots_[index]; }

    // Frees, in every pool, the particles whose types belong to the system.
    static void PurgeSystem(const ParticleSystem& system);

private:
    void UpdateSlots(double timeStep);
    void DrawLive(Point offset, float alpha);
    void PurgeLocal(const ParticleSystem& system);

    std::vector<Particle> slots_;
    size_t freeCount_ = 0;
    // Every slot before this one is live, so the search for the first free slot starts here: a
    // steady stream of particles finds its slots without walking the whole pool each time.
    size_t firstFree_ = 0;
    bool fullReported_ = false;
    // The process-wide list of pools.
    ParticlePool* previous_ = nullptr;
    ParticlePool* next_ = nullptr;
};

} // namespace QOR
