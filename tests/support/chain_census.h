// Reading back what the parser placed: the chain records in arena order, told apart by table.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "primitives/cone.h"
#include "primitives/patch.h"
#include "primitives/polygon.h"
#include "primitives/sphere.h"
#include "scene/records.h"
#include "scene/scene_arena.h"

namespace morvante::testing {

// Turns the raw bytes of the arena back into a list that tests can count and follow. chainRecords
// steps through the arena and tags each record by comparing its operation table pointer;
// countRecords tallies the tags, and objectNext uses the tag to pick the struct whose link it
// reads. The entries point into the arena, so they hold only while it lives and its records stay
// in place.
enum class RecordKind { material, sphere, polygon, patch, cone };

struct ChainEntry {
    RecordKind kind;
    const RecordHead* head;
    std::size_t bytes;  // the record's length, its vertex list included
};

// From the arena's bottom to nextFree, stepping over each record by its length.
inline std::vector<ChainEntry> chainRecords(const SceneArena& arena) {
    std::vector<ChainEntry> entries;
    // Records lie back to back, so each length must be exact: one wrong size and the next table
    // pointer is read from the middle of a record.
    for (const std::byte* at = arena.bottom(); at < arena.nextFree();) {
        const auto* head = reinterpret_cast<const RecordHead*>(at);
        ChainEntry entry{RecordKind::material, head, 0};
        if (head->ops == &materialOps) {
            entry = {RecordKind::material, head, sizeof(MaterialRecord)};
        } else if (head->ops == &sphereOps) {
            entry = {RecordKind::sphere, head, sizeof(SphereRecord)};
        } else if (head->ops == &polygonOps) {
            // The length depends on the vertex count, so that is read first, through the fields
            // polygons and patches share.
            const auto& flat = reinterpret_cast<const FlatFields&>(*head);
            entry = {RecordKind::polygon, head, PolygonRecord::bytesFor(flat.vertexCount)};
        } else if (head->ops == &patchOps) {
            const auto& flat = reinterpret_cast<const FlatFields&>(*head);
            entry = {RecordKind::patch, head, PatchRecord::bytesFor(flat.vertexCount)};
        } else if (head->ops == &coneOps) {
            entry = {RecordKind::cone, head, sizeof(ConeRecord)};
        } else {
            // Without a known table there is no length to step by, so the walk stops; the records
            // found so far are still returned.
            ADD_FAILURE() << "a record of no known kind at byte " << (at - arena.bottom());
            break;
        }
        // A record ending exactly at nextFree passes; one of 48 bytes with 40 left is reported and
        // not added.
        if (entry.bytes > static_cast<std::size_t>(arena.nextFree() - at)) {
            ADD_FAILURE() << "a record runs past nextFree at byte " << (at - arena.bottom());
            break;
        }
        entries.push_back(entry);
        at += entry.bytes;
    }
    return entries;
}

struct ChainCounts {
    std::size_t materials = 0;
    std::size_t spheres = 0;
    std::size_t polygons = 0;
    std::size_t patches = 0;
    std::size_t cones = 0;
};

inline ChainCounts countRecords(const std::vector<ChainEntry>& entries) {
    ChainCounts counts;
    for (const ChainEntry& e : entries) {
        switch (e.kind) {
            case RecordKind::material:
                ++counts.materials;
                break;
            case RecordKind::sphere:
                ++counts.spheres;
                break;
            case RecordKind::polygon:
                ++counts.polygons;
                break;
            case RecordKind::patch:
                ++counts.patches;
                break;
            case RecordKind::cone:
                ++counts.cones;
                break;
        }
    }
    return counts;
}

// The link that every object record holds to the place where the walk goes on.
inline const RecordHead* objectNext(const ChainEntry& entry) {
    // Whatever is neither sphere nor cone is read as flat, so a material entry must not be passed.
    if (entry.kind == RecordKind::sphere)
        return reinterpret_cast<const SphereRecord&>(*entry.head).next;
    if (entry.kind == RecordKind::cone)
        return reinterpret_cast<const ConeRecord&>(*entry.head).next;
    return reinterpret_cast<const FlatFields&>(*entry.head).next;
}

}  // namespace morvante::testing
