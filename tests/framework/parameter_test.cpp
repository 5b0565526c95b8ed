// Parameter objects: creation into a list, set/get, validity, backup and
// restore, and handle sharing for mesh values.
#include <gtest/gtest.h>

#include "parameter.h"

namespace {

// Owns a list the way the host does and frees its parameters afterwards.
struct owned_list {
    qel_param_list list;
    // Runs before the list member is destroyed, so the array of pointers is still readable while
    // the parameters go. A test must therefore not destroy a parameter of this list itself.
    ~owned_list() {
        for (uint32_t i = 0; i < list.parameters.count; ++i) destroy_parameter(list.parameters.data[i]);
    }
};

// Parameters join the list in creation order. A fresh one has a name and declaration flags but no
// value storage: the three pointers stay null until something is set.
TEST(CreateParameter, AppendsAFreshParameterOfTheCodesClass) {
    owned_list l;
    qel_module_param_abs* a = create_parameter(l.list, qel_type_float4, "color", true, false);
    qel_module_param_abs* b = create_parameter(l.list, qel_type_mesh, "mesh", false, true);
    ASSERT_EQ(l.list.parameters.count, 2u);
    EXPECT_EQ(l.list.parameters.data[0], a);
    EXPECT_EQ(l.list.parameters.data[1], b);
    EXPECT_EQ(a->type_code, 7);
    EXPECT_TRUE(a->name.equals("color"));
    EXPECT_TRUE(a->declare_flag_a);
    EXPECT_FALSE(a->declare_flag_b);
    EXPECT_FALSE(a->valid);
    EXPECT_FALSE(a->updated);
    EXPECT_EQ(a->host_tag, 0);
    // Valid because code 7 creates exactly this class; the cast itself checks nothing.
    auto* f4 = static_cast<qel_param_float4*>(a);
    EXPECT_EQ(f4->value, nullptr);
    EXPECT_EQ(f4->last_assigned, nullptr);
    EXPECT_EQ(f4->backup, nullptr);
    EXPECT_FALSE(f4->has_backup);
    EXPECT_EQ(b->type_code, 9);
    EXPECT_TRUE(b->declare_flag_b);
}

TEST(CreateParameter, EveryTableCodeIsHandled) {
    owned_list l;
    for (int code : {1, 2, 5, 6, 7, 9, 11}) {
        qel_module_param_abs* p = create_parameter(l.list, code, "p", false, false);
        ASSERT_NE(p, nullptr) << code;
        EXPECT_EQ(p->type_code, code);
    }
    EXPECT_EQ(l.list.parameters.count, 7u);
}

// The list must stay untouched as well, since a null entry would break code that walks it and
// dereferences each pointer.
TEST(CreateParameter, UnknownCodeCreatesNothing) {
    owned_list l;
    for (int code : {0, 3, 4, 8, 10, 12, -1}) EXPECT_EQ(create_parameter(l.list, code, "x", false, false), nullptr);
    EXPECT_EQ(l.list.parameters.count, 0u);
}

// The first set creates the storage, and the second argument picks the element, 0 to 3 here.
// Writing element 3 leaves element 0 as it was.
TEST(Parameter, SetWritesValueAndLastAssignedAndMarks) {
    owned_list l;
    auto* p = create_parameter_as<qel_param_float4>(l.list, "c");
    p->set(0.5f, 0);
    ASSERT_NE(p->value, nullptr);
    EXPECT_EQ(p->value[0], 0.5f);
    EXPECT_EQ(p->last_assigned[0], 0.5f);
    EXPECT_TRUE(p->valid);
    EXPECT_TRUE(p->updated);
    p->set(0.25f, 3);
    EXPECT_EQ(p->get(3), 0.25f);
    EXPECT_EQ(p->get(0), 0.5f);
}

// The answer follows the valid flag and not the storage: after valid is cleared the value array
// still exists, yet readers get null.
TEST(Parameter, ValueAddressIsNullWhileInvalid) {
    owned_list l;
    auto* p = create_parameter_as<qel_param_float>(l.list, "f");
    EXPECT_EQ(p->value_address(), nullptr);
    p->set(1.0f, 0);
    EXPECT_EQ(p->value_address(), p->value);
    p->valid = false;
    EXPECT_EQ(p->value_address(), nullptr);
}

// The backup covers all elements, so element 2 comes back as 5 along with element 0 as 1.
// last_assigned is rewritten too; otherwise it would still hold the 2 set in between.
TEST(Parameter, RestoreBringsBackTheBackedUpValue) {
    owned_list l;
    auto* p = create_parameter_as<qel_param_float3>(l.list, "v");
    p->set(1.0f, 0);
    p->set(5.0f, 2);
    p->backup_value();
    EXPECT_TRUE(p->has_backup);
    p->set(2.0f, 0);
    p->updated = false;
    p->valid = false;
    p->restore_value();
    EXPECT_EQ(p->value[0], 1.0f);
    EXPECT_EQ(p->last_assigned[0], 1.0f);
    EXPECT_EQ(p->value[2], 5.0f);
    EXPECT_FALSE(p->updated);  // restore touches neither flag
    EXPECT_FALSE(p->valid);
}

// Without storage a backup has nothing to copy, so it neither allocates nor sets has_backup. That
// flag is what keeps the later restore from overwriting the 3.
TEST(Parameter, BackupAndRestoreWithoutStorageDoNothing) {
    owned_list l;
    auto* p = create_parameter_as<qel_param_float>(l.list, "f");
    p->restore_value();
    p->backup_value();
    EXPECT_FALSE(p->has_backup);
    EXPECT_EQ(p->value, nullptr);
    EXPECT_FALSE(p->valid);
    p->set(3.0f, 0);
    p->restore_value();  // no backup yet
    EXPECT_EQ(p->value[0], 3.0f);
}

// The parameter stores the handle, not a copy of the mesh, so a vertex added through h is visible
// through p. Backup and restore likewise keep the pointer, not the vertices. The record is
// released once, by its producer.
TEST(Parameter, MeshValueSharesTheProducersRecord) {
    owned_list l;
    auto* p = create_parameter_as<qel_param_mesh>(l.list, "mesh");
    qel_mesh h;
    p->set(h, 0);
    EXPECT_EQ(p->value[0].content, h.content);
    EXPECT_EQ(p->last_assigned[0].content, h.content);
    h.content->vertices.at(0) = vector3(1, 2, 3);
    EXPECT_EQ(p->get(0).content->vertices.count, 1u);
    p->backup_value();
    p->restore_value();
    EXPECT_EQ(p->value[0].content, h.content);
    release_mesh_content(h);
}

// The parameter holds a plain pointer to the array. Locals are destroyed in reverse order, so
// particles goes before the list, and destroying the parameter must not touch the array.
TEST(Parameter, ParticleSystemValueIsTheTwoWordRecord) {
    owned_list l;
    auto* p = create_parameter_as<qel_param_particlesystem>(l.list, "ps");
    dyn_array<qel_particle> particles(100);
    p->set(qel_particlesystem{4, &particles}, 0);
    EXPECT_EQ(p->value_address()->timestamp, 4);
    EXPECT_EQ(p->value_address()->particles, &particles);
}

}  // namespace
