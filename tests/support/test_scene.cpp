// A scene built record by record in a small arena, for the walk, primitive and shading tests.
#include "support/test_scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace morvante::testing {

// The members are built in the order they are declared, memory_ before arena_, so the arena's
// bounds come from memory already reserved. The check for a failed reservation comes after both,
// but before a record is placed.
TestScene::TestScene(std::size_t arenaBytes)
    : memory_(arenaBytes, 512), arena_(memory_.arenaBottom(), memory_.arenaTop()) {
    if (!memory_.valid())
        std::abort();
    // Set once, before there is a record: the records go in from the arena's bottom, so the first
    // one added becomes the head of the chain.
    scene_.chainHead = reinterpret_cast<const RecordHead*>(arena_.bottom());
    scene_.view.from = {0, 0, -10};
    scene_.view.at = {0, 0, 0};
    scene_.view.up = {0, 1, 0};
    scene_.view.angle = 45.0;
    setPictureSize(scene_.view, 4, 4);
}

// Ends the test program when the arena is full. ADD_FAILURE merely records a failure and goes on,
// and the callers build a record at the returned address without a check.
void* TestScene::place(std::size_t bytes) {
    void* at = arena_.placeChainRecord(bytes);
    if (at == nullptr) {
        ADD_FAILURE() << "test arena too small";
        std::abort();
    }
    return at;
}

MaterialRecord& TestScene::addMaterial(const MaterialFields& fields) {
    // Built in place in the arena, so the reference holds while this TestScene lives; it is not to
    // be deleted.
    return *new (place(sizeof(MaterialRecord)))
        MaterialRecord{{&materialOps}, fields.diffuse,      fields.ambient,        fields.specular,
                       fields.shine,   fields.transmission, fields.refractionIndex};
}

SphereRecord& TestScene::addSphere(const Vec3& center, double radius) {
    return placeSphere(place(sizeof(SphereRecord)), center, radius);
}

// Shared by polygons and patches, which differ in vertex type and ops. The space depends on the
// vertex count, so that is settled first; the vertices are copied in before finishFlat sees the
// record.
template <class Vertex>
FlatRecord<Vertex>& TestScene::addFlat(const RecordOps& ops, std::span<const Vertex> vertices) {
    const auto count = static_cast<std::uint32_t>(vertices.size());
    FlatRecord<Vertex>& record =
        placeFlat<Vertex>(place(FlatRecord<Vertex>::bytesFor(count)), ops, count);
    std::copy(vertices.begin(), vertices.end(), record.vertices().begin());
    finishFlat(record);
    return record;
}

PolygonRecord& TestScene::addPolygon(std::initializer_list<Vec3> vertices) {
    // The span points into the caller's braced list, which lasts until the call is over; addFlat
    // copies the vertices before that.
    return addFlat(polygonOps, std::span<const Vec3>(vertices.begin(), vertices.size()));
}

PolygonRecord& TestScene::addPolygon(std::span<const Vec3> vertices) {
    return addFlat(polygonOps, vertices);
}

PatchRecord& TestScene::addPatch(std::initializer_list<PatchVertex> vertices) {
    return addFlat(patchOps, std::span<const PatchVertex>(vertices.begin(), vertices.size()));
}

PatchRecord& TestScene::addPatch(std::span<const PatchVertex> vertices) {
    return addFlat(patchOps, vertices);
}

ConeRecord& TestScene::addCone(const Vec3& base, double baseRadius, const Vec3& apex,
                               double apexRadius) {
    return placeCone(place(sizeof(ConeRecord)), base, baseRadius, apex, apexRadius);
}

void TestScene::addLight(const Vec3& position, const Color& color) {
    LightRecord* light = arena_.placeLight();
    if (light == nullptr) {
        ADD_FAILURE() << "test arena too small";
        std::abort();
    }
    *light = {position, color};
    // Taken again after every light, so that scene() has the new one even when close() is not
    // called.
    scene_.lights = arena_.lights();
}

BoundingCounts TestScene::close(BoundingMode mode) {
    const BoundingCounts counts = buildBoundingVolumes(arena_, scene_.chainHead, mode);
    // Also gives a scene to which no light was added the arena's lights.
    scene_.lights = arena_.lights();
    return counts;
}

WalkState TestScene::rayFrom(const Vec3& origin, const Vec3& direction) {
    WalkState walk;
    walk.ray.origin = origin;
    walk.ray.direction = direction;
    return walk;
}

// The direction runs from the light to the point and has length 1: a light at (0, 0, -5) and a
// point at (0, 0, 0) give (0, 0, 1) and distance 5. The two must differ, or the division is by
// zero.
WalkState TestScene::probeFrom(const Vec3& light, const Vec3& point, const RecordHead* lit,
                               const MaterialRecord* litMaterial) {
    WalkState walk;
    const Vec3 v = point - light;
    const double distance = length(v);
    walk.probe = {light, v / distance, distance, 1.0};
    walk.ray.hitObject = lit;
    walk.ray.hitMaterial = litMaterial;
    return walk;
}

void setPictureSize(ViewSetup& view, std::uint32_t columns, std::uint32_t rows) {
    view.width = columns;
    view.height = rows;
    view.columns = columns;
    view.rows = rows;
}

}  // namespace morvante::testing
