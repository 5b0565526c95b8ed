// What a host that watches its allocator sees when a mesh producer of a
// shipped library is released: the storage of each of the record's arrays
// freed once, every one before the record itself, and the record's arrays
// already empty (capacity, count and data 0) when the record goes.
//
// This executable replaces the global allocation functions (allocation_hooks.h),
// which the loaded plug-ins bind to as well, and notes every pointer freed
// while a release runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_hooks.h"
#include "core/plugin_library.h"
#include "mesh.h"
#include "module.h"
#include "parameter.h"

namespace {

bool watching = false;
std::vector<void*> freed;
const void* watched_record = nullptr;
alignas(qel_mesh_content) unsigned char record_when_freed[sizeof(qel_mesh_content)];

void note_free(void* p) {
    if (!watching) return;
    watching = false;  // the notes themselves allocate
    freed.push_back(p);
    if (p == watched_record) std::memcpy(record_when_freed, p, sizeof record_when_freed);
    watching = true;
}

}  // namespace


namespace {

struct producer {
    const char* library;
    int index;
    const char* what;
};

const producer mesh_producers[] = {
    {"mesh.generators.shapes", 0, "needle"},
    {"mesh.generators.shapes", 1, "random points"},
    {"mesh.generators.shapes", 2, "rays"},
    {"mesh.generators.shapes", 3, "disc"},
    {"mesh.generators.blobs", 0, "metaballs"},
};

qel_param_mesh* mesh_output(qel_param_list& out) {
    for (uint32_t i = 0; i < out.parameters.count; ++i)
        if (out.parameters.data[i]->name.equals("mesh")) return static_cast<qel_param_mesh*>(out.parameters.data[i]);
    return nullptr;
}

template <typename T>
bool is_empty(const dyn_array<T>& a) {
    return a.capacity == 0 && a.count == 0 && a.data == nullptr;
}

TEST(MeshRelease, EveryArraysStorageIsFreedOnceBeforeTheRecord) {
    allocation_hooks::before_delete = note_free;
    for (const producer& p : mesh_producers) {
        SCOPED_TRACE(p.what);
        auto library = qel_host::plugin_library::open(QEL_PLUGIN_DIR, p.library);
        qel_module* m = library->create_module(p.index);
        ASSERT_NE(m, nullptr);
        qel_param_list in, out;
        qel_engine_state engine{0, 1.0f / 60.0f};
        m->engine_state = &engine;
        m->declare_parameters(in, out);
        for (int frame = 0; frame < 5; ++frame) m->compute();

        qel_param_mesh* mesh = mesh_output(out);
        ASSERT_NE(mesh, nullptr);
        const qel_mesh_content& c = *mesh->get(0).content;
        const std::vector<void*> storage = {c.vertices.data, c.normals.data, c.colors.data, c.texcoords.data,
                                            c.faces.data,    c.spare_a.data, c.spare_b.data};
        ASSERT_NE(c.vertices.data, nullptr) << "the module made no mesh to free";

        freed.clear();
        watched_record = &c;
        watching = true;
        m->release_resources();
        watching = false;

        const auto record_at = std::find(freed.begin(), freed.end(), watched_record);
        ASSERT_NE(record_at, freed.end()) << "the record was not freed";
        EXPECT_EQ(std::count(freed.begin(), freed.end(), watched_record), 1);
        for (size_t a = 0; a < storage.size(); ++a) {
            if (!storage[a]) continue;
            SCOPED_TRACE("array " + std::to_string(a) + " in field order");
            EXPECT_EQ(std::count(freed.begin(), freed.end(), storage[a]), 1);
            const auto position = std::find(freed.begin(), freed.end(), storage[a]) - freed.begin();
            EXPECT_LT(position, record_at - freed.begin()) << "freed after the record";
        }
        const auto& gone = *reinterpret_cast<const qel_mesh_content*>(record_when_freed);
        EXPECT_TRUE(is_empty(gone.vertices) && is_empty(gone.normals) && is_empty(gone.colors) &&
                    is_empty(gone.texcoords) && is_empty(gone.faces) && is_empty(gone.spare_a) &&
                    is_empty(gone.spare_b))
            << "the record's arrays still named storage when it was freed";

        m->release_resources();  // a second release finds nothing to free
        destroy_module(m);
        for (qel_param_list* list : {&in, &out})
            for (uint32_t i = 0; i < list->parameters.count; ++i) destroy_parameter(list->parameters.data[i]);
    }
}

}  // namespace
