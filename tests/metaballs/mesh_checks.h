// Topology checks on the metaballs mesh, shared by the suites of this folder.
//
// The polygoniser shares vertices only within a voxel, so the same surface
// point appears once per voxel that touches its edge. weld() gives every
// vertex the id of a representative within a tolerance; the checks then look
// at the welded mesh, dropping triangles that welding collapsed (a vertex
// right at a grid point puts the vertices of several edges within the
// tolerance of each other).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "mesh.h"

namespace mesh_checks {

constexpr float weld_tolerance = 1e-5f;

struct union_find {
    std::vector<uint32_t> parent;
    explicit union_find(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
    uint32_t find(uint32_t a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    }
    void join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

// For each vertex, the smallest index of the vertices it coincides with
// (transitively) within `tolerance` in every coordinate. Candidates are found
// along x + y + z, which differs by at most 3 * tolerance between coinciding
// vertices and, unlike a single coordinate, is not shared by whole grid planes.
inline std::vector<uint32_t> weld(const vector3* v, uint32_t count, float tolerance = weld_tolerance) {
    std::vector<std::pair<double, uint32_t>> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = {double(v[i].x) + v[i].y + v[i].z, i};
    std::sort(order.begin(), order.end());
    union_find sets(count);
    for (size_t a = 0; a < order.size(); ++a) {
        const vector3& p = v[order[a].second];
        for (size_t b = a + 1; b < order.size() && order[b].first - order[a].first <= 3.0 * tolerance; ++b) {
            const vector3& q = v[order[b].second];
            if (std::fabs(q.x - p.x) <= tolerance && std::fabs(q.y - p.y) <= tolerance &&
                std::fabs(q.z - p.z) <= tolerance)
                sets.join(order[a].second, order[b].second);
        }
    }
    std::vector<uint32_t> id(count);
    for (uint32_t i = 0; i < count; ++i) id[i] = sets.find(i);
    return id;
}

struct welded_triangle {
    uint32_t a, b, c;
};

// The triangles with welded ids, without those that welding collapsed.
inline std::vector<welded_triangle> welded_triangles(const face3* faces, uint32_t face_count,
                                                     const std::vector<uint32_t>& id) {
    std::vector<welded_triangle> out;
    out.reserve(face_count);
    for (uint32_t f = 0; f < face_count; ++f) {
        const welded_triangle t{id[faces[f].a], id[faces[f].b], id[faces[f].c]};
        if (t.a != t.b && t.b != t.c && t.c != t.a) out.push_back(t);
    }
    return out;
}

// Empty when every edge is used by exactly two triangles, once in each
// direction (closed and consistently oriented); otherwise a description of
// the first offending edge.
inline std::string closedness_fault(const std::vector<welded_triangle>& triangles) {
    // One key per use of an edge: lower id, higher id, and the lowest bit set
    // when the triangle runs from the higher id to the lower one.
    std::vector<uint64_t> uses;
    uses.reserve(triangles.size() * 3);
    auto add = [&](uint64_t from, uint64_t to) {
        uses.push_back(from < to ? (from << 33 | to << 1) : (to << 33 | from << 1 | 1u));
    };
    for (const welded_triangle& t : triangles) {
        add(t.a, t.b);
        add(t.b, t.c);
        add(t.c, t.a);
    }
    std::sort(uses.begin(), uses.end());
    for (size_t s = 0; s < uses.size();) {
        const uint64_t edge = uses[s] >> 1;
        size_t e = s;
        while (e < uses.size() && uses[e] >> 1 == edge) ++e;
        // Exactly two uses, sorted: the forward one (bit 0) before the backward one (bit 1).
        if (e - s != 2 || (uses[s] & 1u) != 0 || (uses[s + 1] & 1u) != 1) {
            return "edge " + std::to_string(edge >> 32) + "-" + std::to_string(edge & 0xFFFFFFFFu) + " used " +
                   std::to_string(e - s) + " times";
        }
        s = e;
    }
    return {};
}

// Number of edge-connected pieces of the welded mesh.
inline int component_count(const std::vector<welded_triangle>& triangles, uint32_t vertex_count) {
    union_find sets(vertex_count);
    for (const welded_triangle& t : triangles) {
        sets.join(t.a, t.b);
        sets.join(t.b, t.c);
    }
    std::vector<bool> seen(vertex_count, false);
    int pieces = 0;
    for (const welded_triangle& t : triangles) {
        const uint32_t root = sets.find(t.a);
        if (!seen[root]) {
            seen[root] = true;
            ++pieces;
        }
    }
    return pieces;
}

inline vector3 sub(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vector3 cross(const vector3& a, const vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const vector3& a, const vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
inline double length(const vector3& a) { return std::sqrt(dot(a, a)); }

// (B - A) x (C - A) of a face.
inline vector3 face_normal(const vector3* v, const face3& f) {
    return cross(sub(v[f.b], v[f.a]), sub(v[f.c], v[f.a]));
}

}  // namespace mesh_checks
