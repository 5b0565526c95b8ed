// One frame's mesh or particle system as a file that common 3-D tools open.
//
//   Wavefront OBJ   v x y z [r g b] / vt s t / vn x y z / f a/b/c   (1-based)
//   PLY (ASCII)     vertex: x y z [nx ny nz] [red green blue alpha] [s t] (colours as uchar 0..255),
//                   face: vertex_indices
//   particles CSV   index,x,y,z,size,red,green,blue,alpha,age,lifetime
//   particles PLY   vertex: x y z size red green blue alpha age lifetime (colours as uchar 0..255)
//
// Like the drawing code, the writers read a record no further than its
// counts promise: the vertex count is `vertices.count`; normals, colours and
// texture coordinates are written only when they cover every vertex; faces
// that name a vertex past the count are left out. Numbers are written with
// the fewest digits that read back as the same float. Colours in OBJ meshes
// are 0..1 floats (the OBJ vertex-colour extension); mesh and particle PLY
// colours are unsigned bytes, as mesh and point-cloud tools read them (0..1
// scaled to 0..255 and rounded, clamped, NaN as 0).
// `welded` meshes are written with shared vertices merged: vertices whose
// written attributes (position, and normal, colour and texture coordinates
// where the file carries them) agree to within a small step (a millionth of
// the mesh's extent for positions) become one, the first of them, and the
// faces name it.
// `skip_parked` leaves out particles of size 0 (parked: never born, drawn as
// nothing); the CSV index column keeps each particle's place in the array.
#pragma once

#include <string>

#include "mesh.h"
#include "particles.h"

namespace qel_host {

enum class mesh_format { obj, ply };
enum class particle_format { csv, ply };

// The file texts; `comment` goes into the header (one line, no newline).
std::string mesh_as_obj(const qel_mesh_content& mesh, const std::string& comment, bool welded = false);
std::string mesh_as_ply(const qel_mesh_content& mesh, const std::string& comment, bool welded = false);
std::string particles_as_csv(const qel_particlesystem& system, bool skip_parked = false);
std::string particles_as_ply(const qel_particlesystem& system, const std::string& comment, bool skip_parked = false);

// Writes the text of the chosen format atomically (throws render_error).
void export_mesh(const std::string& path, const qel_mesh_content& mesh, mesh_format format,
                 const std::string& comment, bool welded = false);
void export_particles(const std::string& path, const qel_particlesystem& system, particle_format format,
                      const std::string& comment, bool skip_parked = false);

}  // namespace qel_host
