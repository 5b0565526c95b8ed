// Mesh and particle exports: the exact file texts for small records, what is
// left out of a record that promises less than it stores, and whole-or-none
// writing.
#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/text.h"
#include "render/file_output.h"
#include "render/record_export.h"
#include "render/render_error.h"

namespace {

// A triangle and a face that names a vertex past the count; a fourth vertex
// sits in storage beyond the count and must not appear.
struct small_mesh {
    qel_mesh handle;
    explicit small_mesh(bool with_normals_and_texcoords, bool with_colors) {
        qel_mesh_content& m = *handle.content;
        m.vertices.push_back({0, 0, 0});
        m.vertices.push_back({1, 0, 0});
        m.vertices.push_back({0, 0.5f, -2});
        m.vertices.push_back({9, 9, 9});
        m.vertices.count = 3;
        if (with_normals_and_texcoords)
            for (int i = 0; i < 3; ++i) {
                m.normals.push_back({0, 1, 0});
                m.texcoords.push_back({0.25f * float(i), 1, 0});
            }
        if (with_colors)
            for (int i = 0; i < 3; ++i) m.colors.push_back(color4(1, 0.5, 0, 0.25));
        // The first face is whole. The second names index 3, which lies in storage but past the
        // count of 3, so the expected files hold one face only.
        m.faces.push_back({0, 1, 2});
        m.faces.push_back({0, 1, 3});
    }
    // The handle does not free its content by itself, so the fixture has to.
    ~small_mesh() { release_mesh_content(handle); }
    const qel_mesh_content& m() const { return *handle.content; }
};

TEST(MeshExport, ObjWithNormalsAndTextureCoordinates) {
    small_mesh mesh(true, false);
    // OBJ counts from 1, so face {0, 1, 2} becomes 1, 2, 3, and each corner repeats its number for
    // position, texture coordinate and normal. The third texture component is not written.
    EXPECT_EQ(qel_host::mesh_as_obj(mesh.m(), "disc.mesh frame 3"),
              "# disc.mesh frame 3\n"
              "v 0 0 0\nv 1 0 0\nv 0 0.5 -2\n"
              "vt 0 1\nvt 0.25 1\nvt 0.5 1\n"
              "vn 0 1 0\nvn 0 1 0\nvn 0 1 0\n"
              "f 1/1/1 2/2/2 3/3/3\n");
}

TEST(MeshExport, ObjWithVertexColoursOnly) {
    small_mesh mesh(false, true);
    // The line break in the title becomes a space; otherwise "lines" would start a line of its own
    // outside the comment. Without normals and texture coordinates the corners are bare numbers,
    // and alpha is dropped.
    EXPECT_EQ(qel_host::mesh_as_obj(mesh.m(), "two\nlines"),
              "# two lines\n"
              "v 0 0 0 1 0.5 0\nv 1 0 0 1 0.5 0\nv 0 0.5 -2 1 0.5 0\n"
              "f 1 2 3\n");
}

TEST(MeshExport, PlyListsOnlyThePropertiesThatCoverEveryVertex) {
    small_mesh mesh(true, true);
    qel_mesh_content& m = *mesh.handle.content;
    m.normals.count = 2;  // no longer covers vertex 2: left out
    // Colours become bytes by rounding: 0.5 * 255 = 127.5 gives 128, and 0.25 * 255 = 63.75 gives
    // 64. Unlike OBJ, PLY counts vertices from 0, so the face reads 0 1 2.
    EXPECT_EQ(qel_host::mesh_as_ply(m, "c"),
              "ply\nformat ascii 1.0\ncomment c\nelement vertex 3\n"
              "property float x\nproperty float y\nproperty float z\n"
              "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
              "property float s\nproperty float t\n"
              "element face 1\nproperty list uchar uint vertex_indices\nend_header\n"
              "0 0 0 255 128 0 64 0 1\n"
              "1 0 0 255 128 0 64 0.25 1\n"
              "0 0.5 -2 255 128 0 64 0.5 1\n"
              "3 0 1 2\n");
}

// Two triangles sharing an edge, written as a marching-cubes surface writes
// them: every corner its own vertex. Vertex 4 repeats vertex 1 exactly and
// vertex 3 repeats vertex 0 a hundred-millionth away (at -1e-8, as the
// polygoniser's copies of a corner differ); vertex 5 sits where vertex 2
// does with another normal, and stays apart.
struct corner_per_face_mesh {
    qel_mesh handle;
    corner_per_face_mesh() {
        qel_mesh_content& m = *handle.content;
        const vector3 corners[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1e-8f, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < 6; ++i) {
            m.vertices.push_back(corners[i]);
            // Only vertex 5 gets a different normal; it is the one attribute that tells it from
            // vertex 2.
            m.normals.push_back(i == 5 ? vector3{1, 0, 0} : vector3{0, 0, 1});
            m.colors.push_back(color4(1, 1, 1, 1));
        }
        m.faces.push_back({0, 1, 2});
        m.faces.push_back({3, 4, 5});
    }
    ~corner_per_face_mesh() { release_mesh_content(handle); }
};

TEST(MeshExport, WeldingMergesVerticesEqualToWithinAMillionthOfTheMesh) {
    corner_per_face_mesh mesh;
    const qel_mesh_content& m = *mesh.handle.content;
    // Vertices 3 and 4 fold into 0 and 1, and vertex 5 stays as the fourth one written. The second
    // face {3, 4, 5} thus becomes {0, 1, 3}, or 1, 2, 4 in OBJ numbering. The double slash marks
    // the absent texture coordinate.
    EXPECT_EQ(qel_host::mesh_as_obj(m, "w", true),
              "# w\n"
              "v 0 0 0 1 1 1\nv 1 0 0 1 1 1\nv 0 1 0 1 1 1\nv 0 1 0 1 1 1\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 1 0 0\n"
              "f 1//1 2//2 3//3\nf 1//1 2//2 4//4\n");
    const std::string ply = qel_host::mesh_as_ply(m, "w", true);
    // The same weld in PLY, where the numbers start at 0. The whole text is printed on a failure
    // since only parts of it are compared.
    EXPECT_NE(ply.find("element vertex 4\n"), std::string::npos) << ply;
    EXPECT_NE(ply.find("\n3 0 1 2\n3 0 1 3\n"), std::string::npos) << ply;
    EXPECT_NE(qel_host::mesh_as_ply(m, "w").find("element vertex 6\n"), std::string::npos);  // unwelded by default
}

// Attributes that the file leaves out do not keep vertices apart.
TEST(MeshExport, WeldingComparesOnlyWhatTheFileCarries) {
    corner_per_face_mesh mesh;
    qel_mesh_content& m = *mesh.handle.content;
    m.normals.count = 5;  // no longer covers every vertex: not written, not compared
    const std::string obj = qel_host::mesh_as_obj(m, "w", true);
    // Once normals are out of the comparison, vertex 5 equals vertex 2, and both faces name the
    // same three vertices. Neither face is dropped as a duplicate.
    EXPECT_NE(obj.find("f 1 2 3\nf 1 2 3\n"), std::string::npos) << obj;
    EXPECT_EQ(obj.find("vn"), std::string::npos) << obj;
}

TEST(MeshExport, AnEmptyMeshIsAValidEmptyFile) {
    // A new handle already owns a content record, so it can be read at once and must be released
    // although nothing was added.
    qel_mesh empty;
    EXPECT_EQ(qel_host::mesh_as_obj(*empty.content, "x"), "# x\n");
    EXPECT_NE(qel_host::mesh_as_ply(*empty.content, "x").find("element vertex 0\n"), std::string::npos);
    release_mesh_content(empty);
}

TEST(Numbers, ShortestTextReadsBackAsTheSameFloat) {
    // One third has no exact decimal form, and 3.4028235e38 is the largest float, which a text
    // rounded too far up would read back as infinity.
    for (float v : {0.1f, 1.15f, -2.5e-8f, 3.4028235e38f, 1.0f / 3.0f, 0.0f, -0.0f}) {
        std::string text;
        qel_host::append_number(text, v);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
    }
    std::string tenth;
    qel_host::append_number(tenth, 0.1f);
    // Reading back correctly is not enough: "0.100000001" would do that too, but it is not the
    // shortest text.
    EXPECT_EQ(tenth, "0.1");
}

struct particle_fixture {
    dyn_array<qel_particle> particles{particle_array_increment};
    // Points at the member above rather than holding a copy, so a test can change f.particles and
    // export f.system to see the change. Use the fixture in place: a copy's system would still
    // point into the first one.
    qel_particlesystem system{5, &particles};
    particle_fixture() {
        qel_particle p;
        p.position = {1, 2, 3};
        p.size = 0.1f;
        p.color = color4(1, 0.5, 0.25, 0.75);
        p.age = 0.5f;
        p.lifetime = 2;
        particles.push_back(p);
        p.position = {-1, 0, 0.5f};
        particles.push_back(p);
        particles.push_back(p);
        particles.count = 2;  // the third is not live
    }
};

TEST(ParticleExport, CsvHasOneRowPerLiveParticle) {
    particle_fixture f;
    // CSV keeps colours as the stored floats, where PLY turns them into bytes.
    EXPECT_EQ(qel_host::particles_as_csv(f.system),
              "index,x,y,z,size,red,green,blue,alpha,age,lifetime\n"
              "0,1,2,3,0.1,1,0.5,0.25,0.75,0.5,2\n"
              "1,-1,0,0.5,0.1,1,0.5,0.25,0.75,0.5,2\n");
}

TEST(ParticleExport, PlyPointsCarrySizeColourAgeAndLifetime) {
    particle_fixture f;
    const std::string ply = qel_host::particles_as_ply(f.system, "emitter.particlesystem frame 9");
    // Cut at the first "property", so this compares only the fixed top of the header, with the
    // title and the live count.
    EXPECT_EQ(ply.substr(0, ply.find("property")),
              "ply\nformat ascii 1.0\ncomment emitter.particlesystem frame 9\nelement vertex 2\n");
    // The colour 1, 0.5, 0.25, 0.75 becomes 255, 128, 64, 191, as 0.75 * 255 = 191.25 rounds down.
    EXPECT_NE(ply.find("property float size\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                       "property uchar alpha\nproperty float age\nproperty float lifetime\nend_header\n"
                       "1 2 3 0.1 255 128 64 191 0.5 2\n"),
              std::string::npos)
        << ply;
    // A system without a particle array exports as an empty table: the heading and no rows.
    EXPECT_EQ(qel_host::particles_as_csv({0, nullptr}), "index,x,y,z,size,red,green,blue,alpha,age,lifetime\n");
}

TEST(ParticleExport, ColourBytesAreRoundedAndClamped) {
    particle_fixture f;
    // One colour takes four edge cases: -0.5 clamps to 0, 1.5 to 255, NaN becomes 0, and 0.002 *
    // 255 = 0.51 rounds to 1 where cutting off would give 0.
    f.particles.data[0].color = color4(-0.5f, 1.5f, std::nanf(""), 0.002f);
    f.particles.count = 1;
    const std::string ply = qel_host::particles_as_ply(f.system, "c");
    EXPECT_NE(ply.find("end_header\n1 2 3 0.1 0 255 0 1 0.5 2\n"), std::string::npos) << ply;
}

TEST(ParticleExport, ParkedParticlesCanBeLeftOut) {
    particle_fixture f;
    f.particles.data[0].size = 0.0f;  // parked: never born
    // The remaining row keeps index 1, its place in the array, so rows are not renumbered when
    // parked particles are skipped.
    EXPECT_EQ(qel_host::particles_as_csv(f.system, true),
              "index,x,y,z,size,red,green,blue,alpha,age,lifetime\n"
              "1,-1,0,0.5,0.1,1,0.5,0.25,0.75,0.5,2\n");
    const std::string ply = qel_host::particles_as_ply(f.system, "c", true);
    // The count in the header must drop along with the rows, or a reader would expect a second
    // point.
    EXPECT_NE(ply.find("element vertex 1\n"), std::string::npos) << ply;
    EXPECT_NE(ply.find("end_header\n-1 0 0.5 0.1 255 128 64 191 0.5 2\n"), std::string::npos) << ply;
    EXPECT_NE(qel_host::particles_as_csv(f.system).find("\n0,1,2,3,0,"), std::string::npos);  // kept by default
}

TEST(FileOutput, AFailedWriteNamesThePathAndLeavesNoFile) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char pattern[] = "/tmp/qel_export_test_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string good = dir + "/mesh.obj";
    qel_host::write_file_atomically(good, "v 0 0 0\n");
    std::ifstream in(good);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "v 0 0 0\n");
    struct stat st;
    // The temporary name used during writing must be gone once the file is complete.
    EXPECT_NE(stat((good + ".partial").c_str(), &st), 0);

    const std::string bad = dir + "/missing/mesh.obj";
    try {
        qel_host::write_file_atomically(bad, "x");
        FAIL() << "expected a write_error";
    } catch (const qel_host::write_error& e) {
        // The message names both the file and the folder that is absent, since the file name alone
        // would not tell which part of the path is wrong.
        EXPECT_EQ(std::string(e.what()), "cannot write " + bad + ": its folder " + dir + "/missing does not exist");
    }
    // A name with a line break stays one line in the message.
    try {
        qel_host::write_file_atomically(dir + "/two\nlines/mesh.obj", "x");
        FAIL() << "expected a write_error";
    } catch (const qel_host::write_error& e) {
        // The real line break in the path comes out as a backslash and an n.
        EXPECT_EQ(std::string(e.what()),
                  "cannot write " + dir + "/two\\nlines/mesh.obj: its folder " + dir + "/two\\nlines does not exist");
    }
    // The file goes first, as rmdir removes only an empty folder.
    std::remove(good.c_str());
    rmdir(dir.c_str());
}

}  // namespace
