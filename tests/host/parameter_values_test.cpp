// Copying an output's value into a connected input, and setting inputs by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host_error.h"
#include "core/parameter_values.h"
#include "hosted_rig.h"
#include "mesh.h"
#include "parameter.h"
#include "particles.h"

namespace {

using namespace qel_host;

// Two parameters of one type, as a producer's output and a consumer's input;
// freed the way the host frees them.
struct param_pair {
    // The lists stand before the pointers because members are initialised in declaration order,
    // and create_parameter needs a list that already exists.
    qel_param_list outputs, inputs;
    qel_module_param_abs* out;
    qel_module_param_abs* in;
    // Two different codes give a mismatched pair, for tests of a refused copy; the constructor
    // below gives both ends one type.
    param_pair(int out_code, int in_code)
        : out(create_parameter(outputs, out_code, "out", false, false)),
          in(create_parameter(inputs, in_code, "in", false, false)) {}
    explicit param_pair(int code) : param_pair(code, code) {}
    ~param_pair() {
        destroy_parameter(out);
        destroy_parameter(in);
    }
    // The cast is unchecked, so P must be the class that belongs to the type code the pair was
    // made with.
    template <typename P> P& output() { return static_cast<P&>(*out); }
    template <typename P> P& input() { return static_cast<P&>(*in); }
};

// Takes one pair through its whole life: first copy, copy into existing storage, output turned
// invalid, output set again. `arity` must be the number of components of P, since it bounds every
// index used here.
template <typename P, int arity>
void expect_number_copy(int code) {
    param_pair p(code);
    // The components get 0.5, 1.5, 2.5 and so on, so a swapped or skipped one shows. These values
    // are exact in a float, which allows EXPECT_EQ.
    for (int i = 0; i < arity; ++i) p.output<P>().set(0.5f + float(i), i);
    ASSERT_EQ(p.input<P>().value, nullptr);

    copy_value(*p.out, *p.in);
    P& in = p.input<P>();
    ASSERT_NE(in.value, nullptr);  // allocated by the first copy, as set() allocates
    ASSERT_NE(in.last_assigned, nullptr);
    ASSERT_NE(in.backup, nullptr);
    EXPECT_TRUE(in.valid);
    EXPECT_TRUE(in.updated);
    for (int i = 0; i < arity; ++i) {
        EXPECT_EQ(in.value[i], 0.5f + float(i));
        EXPECT_EQ(in.last_assigned[i], 0.5f + float(i));
    }

    // A later copy reuses the storage.
    float* storage = in.value;
    p.output<P>().set(9.0f, 0);
    copy_value(*p.out, *p.in);
    // The same address means nothing was allocated again, so a pointer to the storage stays good
    // from one copy to the next.
    EXPECT_EQ(in.value, storage);
    EXPECT_EQ(in.value[0], 9.0f);

    // An output that is no longer valid makes the input invalid, nothing else.
    p.output<P>().valid = false;
    copy_value(*p.out, *p.in);
    EXPECT_FALSE(in.valid);
    EXPECT_EQ(in.value, storage);
    // The storage still exists and holds the old number, but value_address() answers null while
    // the input is invalid. Reading `value` directly would give a stale value.
    EXPECT_EQ(in.value_address(), nullptr);

    // And valid again with the next value.
    p.output<P>().set(3.0f, 0);
    copy_value(*p.out, *p.in);
    EXPECT_TRUE(in.valid);
    EXPECT_EQ(in.value[0], 3.0f);
}

TEST(ValueCopy, NumberValuesCopyEveryComponentAndKeepValidInStep) {
    expect_number_copy<qel_param_float, 1>(qel_type_float);
    expect_number_copy<qel_param_float3, 3>(qel_type_float3);
    expect_number_copy<qel_param_float4, 4>(qel_type_float4);
}

// An output that was never set has nothing to copy, so the input must not get storage for it.
TEST(ValueCopy, NeverSetOutputLeavesInputInvalidWithoutStorage) {
    param_pair p(qel_type_float);
    copy_value(*p.out, *p.in);
    EXPECT_FALSE(p.in->valid);
    EXPECT_EQ(p.input<qel_param_float>().value, nullptr);
}

TEST(ValueCopy, RenderValueIsCopied) {
    param_pair p(qel_type_render);
    p.output<qel_param_render>().set(7, 0);
    copy_value(*p.out, *p.in);
    EXPECT_EQ(p.input<qel_param_render>().get(0), 7);
    EXPECT_TRUE(p.in->valid);
}

TEST(ValueCopy, MeshInputSharesTheProducersRecord) {
    // Declared outside the block below so that it outlives both parameters, which only refer to
    // its content.
    qel_mesh producer_mesh;  // the producer's own record
    {
        param_pair p(qel_type_mesh);
        p.output<qel_param_mesh>().set(producer_mesh, 0);
        copy_value(*p.out, *p.in);
        qel_param_mesh& in = p.input<qel_param_mesh>();
        EXPECT_TRUE(in.valid);
        // The content pointers are equal: the copy passes on the handle and does not duplicate
        // vertices or faces.
        EXPECT_EQ(in.value[0].content, producer_mesh.content);
        EXPECT_EQ(in.last_assigned[0].content, producer_mesh.content);

        // A change through the producer's handle is seen through the input.
        producer_mesh.content->vertices.at(3) = vector3(1, 2, 3);
        // at(3) on the empty array grows it to 4 elements, and the input sees the new count
        // without another copy.
        EXPECT_EQ(in.value[0].content->vertices.count, 4u);
        EXPECT_EQ(in.value[0].content->vertices.data[3].y, 2.0f);
    }  // freeing the parameters frees no record but their own (LeakSanitizer checks both ways)
    // The producer's side releases the record, once, after the parameters that shared it are gone.
    release_mesh_content(producer_mesh);
}

TEST(ValueCopy, ParticleSystemInputSharesTheParticleArray) {
    // Owned by the test and declared before the pair, so it is still there when the parameters are
    // destroyed.
    dyn_array<qel_particle> particles(particle_array_increment);
    particles.at(1).size = 0.25f;
    param_pair p(qel_type_particlesystem);
    p.output<qel_param_particlesystem>().set(qel_particlesystem{12, &particles}, 0);
    copy_value(*p.out, *p.in);
    const qel_particlesystem* in = p.input<qel_param_particlesystem>().value_address();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->timestamp, 12);
    // The address is compared, so the particles themselves are shared; only the small record with
    // timestamp and pointer is copied.
    EXPECT_EQ(in->particles, &particles);
}

// A transform of another library's kind, to see that the pointer crosses.
class marker_transform : public qel_transform_obj {};

TEST(ValueCopy, TextureCrossesByItsAssignmentKeepingNameTargetTransformAndLabel) {
    marker_transform transform;
    qel_texture made(42, 0x84F5 /* GL_TEXTURE_RECTANGLE */);
    made.transform = &transform;
    made.label = "spark";
    made.image_width = 64;
    made.image_height = 32;
    param_pair p(qel_type_texture);
    p.output<qel_param_texture>().set(made, 0);
    copy_value(*p.out, *p.in);
    const qel_texture* in = p.input<qel_param_texture>().value_address();
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->is_valid);
    EXPECT_EQ(in->gl_name, 42u);
    EXPECT_EQ(in->gl_target, 0x84F5u);
    // The transform crosses as a bare pointer to the same object, so that object has to outlive
    // the input. The label, checked below, gets storage of its own.
    EXPECT_EQ(in->transform, &transform);
    EXPECT_TRUE(in->label.equals("spark"));
    EXPECT_NE(in->label.data, made.label.data);  // a label of its own
    EXPECT_EQ(to_string(summarize_value(*p.in)), "texture: GL name 42, GL_TEXTURE_RECTANGLE, 64x32");

    p.output<qel_param_texture>().valid = false;
    copy_value(*p.out, *p.in);
    EXPECT_FALSE(p.in->valid);
    // An invalid parameter is summarized as "none", whatever texture it held before.
    EXPECT_EQ(to_string(summarize_value(*p.in)), "none");
}

TEST(ValueCopy, SetTextureTakesOnlyTextureParameters) {
    qel_param_list list;
    auto* t = create_parameter_as<qel_param_texture>(list, "texture");
    auto* f = create_parameter_as<qel_param_float>(list, "size");
    // Two kinds of validity meet here: the parameter holds a value, but that value is a texture
    // marked as not valid.
    const qel_texture none;  // not valid: summarized as such, not as "none"
    set_texture(*t, none);
    EXPECT_EQ(to_string(summarize_value(*t)), "texture: not valid");
    // The refusal comes before the parameter is touched, so it stays invalid.
    EXPECT_THROW(set_texture(*f, none), host_error);
    EXPECT_FALSE(f->valid);
    destroy_parameters(list);
}

// Every type of the one list is known to the host's copies and summaries.
TEST(ValueCopy, EveryListedTypeCanBeCopiedAndSummarized) {
    for (const qel_parameter_type& t : qel_parameter_type_table) {
        param_pair p(t.code);
        EXPECT_EQ(arity_of(t.code), t.arity) << t.spec_type;
        // The output was never set, so this only checks that the type itself is accepted.
        EXPECT_NO_THROW(copy_value(*p.out, *p.in)) << t.spec_type;
        p.out->valid = true;  // valid without a storage: still summarized by its kind
        EXPECT_NE(summarize_value(*p.out).what, value_summary::kind::unknown) << t.spec_type;
    }
    // A code the host does not know answers 0 and raises no error.
    EXPECT_EQ(arity_of(3), 0);
}

TEST(ValueCopy, DifferentTypesAreRefused) {
    param_pair p(qel_type_float3, qel_type_float4);
    p.output<qel_param_float3>().set(1.0f, 0);
    try {
        copy_value(*p.out, *p.in);
        FAIL();
    } catch (const host_error& e) {
        // The message gives each type by name and code, so both ends of a wrong connection can be
        // told apart.
        EXPECT_NE(std::string(e.what()).find("float3 (2)"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("float4 (7)"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(p.in->valid);
}

// One row of the table: a type, the numbers offered to it, and whether they should be taken.
struct set_case {
    int type_code;
    std::vector<float> components;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// set_case. Without it a failing row would be printed as raw bytes.
void PrintTo(const set_case& c, std::ostream* os) {
    *os << "type " << c.type_code << ", " << c.components.size() << " components";
}

class SetNumberComponents : public ::testing::TestWithParam<set_case> {};

TEST_P(SetNumberComponents, TakeExactlyTheArityOfANumberType) {
    const set_case& c = GetParam();
    qel_param_list list;
    qel_module_param_abs* p = create_parameter(list, c.type_code, "x", false, false);
    if (c.accepted) {
        set_number_components(*p, c.components);
        EXPECT_TRUE(p->valid);
        EXPECT_EQ(summarize_value(*p).numbers, c.components);
    } else {
        // A wrong count is refused as a whole: two numbers for a float3 do not fill its first two
        // components.
        EXPECT_THROW(set_number_components(*p, c.components), host_error);
        EXPECT_FALSE(p->valid);
    }
    destroy_parameter(p);
}

// Each number type appears with its exact count and with a wrong one. Mesh and render are refused
// because they are not number types, even with a single component.
INSTANTIATE_TEST_SUITE_P(Table, SetNumberComponents,
                         ::testing::Values(set_case{qel_type_float, {2.5f}, true},
                                           set_case{qel_type_float3, {1, 2, 3}, true},
                                           set_case{qel_type_float4, {1, 2, 3, 4}, true},
                                           set_case{qel_type_float, {}, false},
                                           set_case{qel_type_float3, {1, 2}, false},
                                           set_case{qel_type_float4, {1, 2, 3, 4, 5}, false},
                                           set_case{qel_type_mesh, {1}, false},
                                           set_case{qel_type_render, {0}, false}));

TEST(ValueSummary, DescribesEachKindOfValue) {
    qel_param_list list;
    auto* f4 = create_parameter_as<qel_param_float4>(list, "c");
    EXPECT_EQ(to_string(summarize_value(*f4)), "none");
    for (int i = 0; i < 4; ++i) f4->set(i == 3 ? 1.0f : 0.5f, i);
    // Numbers are written in short form: 1.0f appears as 1, without a decimal point.
    EXPECT_EQ(to_string(summarize_value(*f4)), "(0.5, 0.5, 0.5, 1)");

    auto* f = create_parameter_as<qel_param_float>(list, "w");
    f->set(0.01f, 0);
    // 0.01f is really about 0.0099999998; the summary rounds it to the short form a user would
    // type.
    EXPECT_EQ(to_string(summarize_value(*f)), "0.01");

    qel_mesh mesh;
    // at() grows the array to include the index, so index 83 makes 84 vertices and index 39 makes
    // 40 faces, the counts in the summary below.
    mesh.content->vertices.at(83);
    mesh.content->faces.at(39);
    auto* m = create_parameter_as<qel_param_mesh>(list, "mesh");
    m->set(mesh, 0);
    EXPECT_EQ(to_string(summarize_value(*m)), "mesh: 84 vertices, 40 faces");

    // The parameters go first, because the mesh parameter still refers to the content released on
    // the next line.
    destroy_parameters(list);
    release_mesh_content(mesh);
}

}  // namespace
