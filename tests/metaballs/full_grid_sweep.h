// The straightforward way to polygonise a metaball field: evaluate the field
// at every grid point and run marching cubes over every voxel with the same
// tables. It is the tests' oracle for the surface tracker and the
// benchmark's reference.
//
// Grid samples follow the tracker's rules (points on the outer faces read 0,
// the others the field at the float world coordinates of the point) and
// vertices are interpolated with the same float operations, so a triangle
// the tracker emits equals the sweep's triangle of that voxel bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "marching_cubes_tables.h"
#include "metaball_field.h"

namespace reference {

class full_grid_sweep {
public:
    std::vector<float> energy;      // per grid point, x fastest
    std::vector<uint8_t> cases;     // per voxel, x fastest
    std::vector<vector3> vertices;  // per-voxel vertices, as the tracker emits them
    std::vector<vector3> normals;   // filled when asked for
    std::vector<vector3> texcoords;
    std::vector<face3> faces;
    std::vector<int32_t> face_voxel;  // voxel number of each face

    void run(const metaballs::metaball_field& field, bool with_normals) {
        const int32_t n = field.grid_size;
        const int32_t m = n + 1;
        energy.resize(size_t(m) * m * m);
        cases.resize(size_t(n) * n * n);
        vertices.clear();
        normals.clear();
        texcoords.clear();
        faces.clear();
        face_voxel.clear();

        for (int32_t k = 0; k <= n; ++k)
            for (int32_t j = 0; j <= n; ++j)
                for (int32_t i = 0; i <= n; ++i) {
                    const bool on_boundary = i == 0 || j == 0 || k == 0 || i == n || j == n || k == n;
                    energy[size_t(i + m * (j + m * k))] =
                        on_boundary ? 0.0f
                                    : field.field_energy(field.grid_to_world(i), field.grid_to_world(j),
                                                         field.grid_to_world(k));
                }

        for (int32_t k = 0; k < n; ++k)
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) sweep_voxel(field, i, j, k, with_normals);
    }

    float corner_energy(int32_t n, int32_t i, int32_t j, int32_t k, int corner) const {
        const float* o = metaballs::corner_offsets[corner];
        const int32_t m = n + 1;
        return energy[size_t((i + int32_t(o[0])) + m * ((j + int32_t(o[1])) + m * (k + int32_t(o[2]))))];
    }

private:
    void sweep_voxel(const metaballs::metaball_field& field, int32_t i, int32_t j, int32_t k,
                     bool with_normals) {
        using namespace metaballs;
        const int32_t n = field.grid_size;
        float s[corner_count];
        int case_index = 0;
        for (int c = 0; c < corner_count; ++c) {
            s[c] = corner_energy(n, i, j, k, c);
            if (s[c] > field.level) case_index |= 1 << c;
        }
        const int32_t voxel = i + n * (j + n * k);
        cases[size_t(voxel)] = uint8_t(case_index);

        const int8_t* row = triangle_table[case_index];
        if (row[0] == end_of_row) return;
        const float wx = field.grid_to_world(i), wy = field.grid_to_world(j), wz = field.grid_to_world(k);
        uint32_t vertex_on_edge[edge_count];
        for (uint32_t& v : vertex_on_edge) v = UINT32_MAX;
        uint32_t corner_indices[3];
        for (int e = 0; row[e] != end_of_row; ++e) {
            const int edge = row[e];
            if (vertex_on_edge[edge] == UINT32_MAX) {
                vertex_on_edge[edge] = uint32_t(vertices.size());
                const int c0 = edge_corners[edge][0], c1 = edge_corners[edge][1];
                const float t = (field.level - s[c0]) / (s[c1] - s[c0]);
                const float* o0 = corner_offsets[c0];
                const float* o1 = corner_offsets[c1];
                const vector3 p{((1.0f - t) * o0[0] + t * o1[0]) * field.voxel_size + wx,
                                ((1.0f - t) * o0[1] + t * o1[1]) * field.voxel_size + wy,
                                ((1.0f - t) * o0[2] + t * o1[2]) * field.voxel_size + wz};
                vertices.push_back(p);
                if (with_normals) {
                    normals.emplace_back();
                    texcoords.emplace_back();
                    field.vertex_normal_and_uv(p, normals.back(), texcoords.back());
                }
            }
            corner_indices[e % 3] = vertex_on_edge[edge];
            if (e % 3 == 2) {
                faces.push_back(face3{corner_indices[0], corner_indices[1], corner_indices[2]});
                face_voxel.push_back(voxel);
            }
        }
    }
};

}  // namespace reference
