// A scene built record by record in a small arena, for the walk, primitive and shading tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "accel/bounding_builder.h"
#include "primitives/cone.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"
#include "render/trace_context.h"
#include "scene/scene.h"
#include "scene/scene_arena.h"
#include "scene/working_memory.h"

namespace morvante::testing {

// The material record's fields as stored (not as an "f" line gives them).
struct MaterialFields {
    Color diffuse{1.0, 1.0, 1.0};
    Color ambient{};
    double specular = 0.0;
    double shine = 0.0;
    double transmission = 0.0;
    double refractionIndex = 1.0;
};

// Records are placed back to back from the arena's bottom, as the parser places them; close()
// runs the bounding phase, after which scene() is ready for walks and shading.
class TestScene {
   public:
    explicit TestScene(std::size_t arenaBytes = std::size_t{1} << 20);

    MaterialRecord& addMaterial(const MaterialFields& fields = {});
    SphereRecord& addSphere(const Vec3& center, double radius);
    PolygonRecord& addPolygon(std::initializer_list<Vec3> vertices);
    PolygonRecord& addPolygon(std::span<const Vec3> vertices);
    PatchRecord& addPatch(std::initializer_list<PatchVertex> vertices);
    PatchRecord& addPatch(std::span<const PatchVertex> vertices);
    ConeRecord& addCone(const Vec3& base, double baseRadius, const Vec3& apex, double apexRadius);
    void addLight(const Vec3& position, const Color& color = {1.0, 1.0, 1.0});

    BoundingCounts close(BoundingMode mode = BoundingMode::none);

    Scene& scene() { return scene_; }
    SceneArena& arena() { return arena_; }
    const RecordHead* chainHead() const { return scene_.chainHead; }

    // A walk state whose ray starts at origin along direction, nothing hit yet.
    static WalkState rayFrom(const Vec3& origin, const Vec3& direction);
    // A probe from `light` to `point`, transmission 1, with `lit` as the object being lit.
    static WalkState probeFrom(const Vec3& light, const Vec3& point, const RecordHead* lit,
                               const MaterialRecord* litMaterial);

   private:
    void* place(std::size_t bytes);
    template <class Vertex>
    FlatRecord<Vertex>& addFlat(const RecordOps& ops, std::span<const Vertex> vertices);

    WorkingMemory memory_;
    SceneArena arena_;
    Scene scene_;
};

// A "resolution" line of whole numbers: the numbers as read and as counts.
void setPictureSize(ViewSetup& view, std::uint32_t columns, std::uint32_t rows);

}  // namespace morvante::testing
