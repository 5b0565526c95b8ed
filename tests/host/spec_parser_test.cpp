// The parameter spec parser: every spec the libraries describe themselves
// with, the grouped spec of the spray emitter, and malformed specs, each of
// which must be refused at the right character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/spec_parser.h"
#include "parameter.h"

namespace {

using qel_host::parse_spec;
using qel_host::parsed_spec;
using qel_host::spec_error;

// The spray emitter's input spec, exactly as it describes itself.
const char* const emitter_input_spec =
    "  num_particles:float,  spatial:complex{    emitter_position:float3,    speed:complex{      speed_x:float,"
    "      speed_y:float,      speed_z:float    },    size:complex{particle_size_base:float,"
    "particle_size_random_weight:float}  },  appearance:complex{    color:float4,    "
    "time:complex{particle_lifetime_base:float,particle_lifetime_random_weight:float}  }  ";

// One parameter as the parser must give it back. The type is held both as the word in the spec and
// as its code, so a parser that reads the word but maps it to the wrong code still fails.
struct expected_item {
    std::string name;
    std::string type;
    int type_code;
};

// The items are the parameters alone, in the order of the text and with the groups flattened away:
// a complex group adds no item of its own, only what stands inside it.
struct module_spec_case {
    const char* spec;
    std::vector<expected_item> items;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// module_spec_case. Without it a failing case would be printed as raw bytes. The empty case needs
// its own branch because items[0] does not exist there.
void PrintTo(const module_spec_case& c, std::ostream* os) {
    if (c.items.empty())
        *os << "empty spec";
    else
        *os << c.items.size() << " items from " << c.items[0].name;
}

class ModuleSpecs : public ::testing::TestWithParam<module_spec_case> {};

TEST_P(ModuleSpecs, ParseIntoTheirParameters) {
    const module_spec_case& c = GetParam();
    const parsed_spec parsed = parse_spec(c.spec);
    // A wrong count has to end the test here, because the loop indexes parsed.parameters by the
    // expected items and would read past a shorter result.
    ASSERT_EQ(parsed.parameters.size(), c.items.size()) << c.spec;
    for (size_t i = 0; i < c.items.size(); ++i) {
        EXPECT_EQ(parsed.parameters[i].name, c.items[i].name);
        // The type is the bare word even where an option follows it: "num_rays:float?smooth=-1"
        // must give "float", with nothing of the option left in it.
        EXPECT_EQ(parsed.parameters[i].type, c.items[i].type);
        EXPECT_EQ(parsed.parameters[i].type_code, c.items[i].type_code);
    }
}

// The input and output specs of every module of the four libraries.
INSTANTIATE_TEST_SUITE_P(
    EveryLibrary, ModuleSpecs,
    ::testing::Values(
        module_spec_case{"particlesystem:particlesystem,texture:texture",
                         {{"particlesystem", "particlesystem", qel_type_particlesystem},
                          {"texture", "texture", qel_type_texture}}},
        module_spec_case{"render_out:render", {{"render_out", "render", qel_type_render}}},
        module_spec_case{"num_points:float,size:float",
                         {{"num_points", "float", qel_type_float}, {"size", "float", qel_type_float}}},
        module_spec_case{"mesh:mesh", {{"mesh", "mesh", qel_type_mesh}}},
        module_spec_case{"num_points:float,scaling:float3",
                         {{"num_points", "float", qel_type_float}, {"scaling", "float3", qel_type_float3}}},
        module_spec_case{"num_rays:float?smooth=-1,center_color:float4",
                         {{"num_rays", "float", qel_type_float}, {"center_color", "float4", qel_type_float4}}},
        module_spec_case{"num_segments:float", {{"num_segments", "float", qel_type_float}}},
        module_spec_case{"", {}},
        module_spec_case{emitter_input_spec,
                         {{"num_particles", "float", qel_type_float},
                          {"emitter_position", "float3", qel_type_float3},
                          {"speed_x", "float", qel_type_float},
                          {"speed_y", "float", qel_type_float},
                          {"speed_z", "float", qel_type_float},
                          {"particle_size_base", "float", qel_type_float},
                          {"particle_size_random_weight", "float", qel_type_float},
                          {"color", "float4", qel_type_float4},
                          {"particle_lifetime_base", "float", qel_type_float},
                          {"particle_lifetime_random_weight", "float", qel_type_float}}},
        module_spec_case{"particlesystem:particlesystem",
                         {{"particlesystem", "particlesystem", qel_type_particlesystem}}},
        module_spec_case{"in_particlesystem:particlesystem,wind:float3",
                         {{"in_particlesystem", "particlesystem", qel_type_particlesystem},
                          {"wind", "float3", qel_type_float3}}},
        module_spec_case{"in_particlesystem:particlesystem,strength:float?min=0",
                         {{"in_particlesystem", "particlesystem", qel_type_particlesystem},
                          {"strength", "float", qel_type_float}}}));

TEST(SpecParser, EmitterSpecYieldsItsGroupsAndTenParametersWithGroupPaths) {
    const parsed_spec parsed = parse_spec(emitter_input_spec);

    using path = std::vector<std::string>;
    ASSERT_EQ(parsed.groups.size(), 5u);
    // Groups come in the order they open, an outer one before those inside it. A group's path
    // lists the groups around it, outermost first, and not the group itself: speed opens inside
    // spatial and has the path {spatial}, while appearance opens after spatial has closed and has
    // an empty one.
    const std::vector<std::pair<std::string, path>> groups = {{"spatial", {}},
                                                              {"speed", {"spatial"}},
                                                              {"size", {"spatial"}},
                                                              {"appearance", {}},
                                                              {"time", {"appearance"}}};
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(parsed.groups[i].name, groups[i].first);
        EXPECT_EQ(parsed.groups[i].group_path, groups[i].second) << groups[i].first;
    }

    // A parameter's path does include the group it stands in directly. The step from speed_z to
    // particle_size_base shows that a closing brace takes off just one level: {spatial, speed}
    // becomes {spatial} and then, as size opens, {spatial, size}.
    const std::vector<std::pair<std::string, path>> parameters = {
        {"num_particles", {}},
        {"emitter_position", {"spatial"}},
        {"speed_x", {"spatial", "speed"}},
        {"speed_y", {"spatial", "speed"}},
        {"speed_z", {"spatial", "speed"}},
        {"particle_size_base", {"spatial", "size"}},
        {"particle_size_random_weight", {"spatial", "size"}},
        {"color", {"appearance"}},
        {"particle_lifetime_base", {"appearance", "time"}},
        {"particle_lifetime_random_weight", {"appearance", "time"}},
    };
    ASSERT_EQ(parsed.parameters.size(), 10u);
    for (size_t i = 0; i < parameters.size(); ++i) {
        EXPECT_EQ(parsed.parameters[i].name, parameters[i].first);
        EXPECT_EQ(parsed.parameters[i].group_path, parameters[i].second) << parameters[i].first;
        EXPECT_FALSE(parsed.parameters[i].option.has_value());
    }
    // Offsets point at the names in the text.
    EXPECT_EQ(parsed.parameters[0].offset, 2u);
    // Parameter 2 is speed_x, after num_particles and emitter_position, and 7 is the length of its
    // name. The offset counts from the start of the whole text, with the spaces and the group
    // openings before it, not from the start of its group.
    EXPECT_EQ(std::string(emitter_input_spec).substr(parsed.parameters[2].offset, 7), "speed_x");
}

TEST(SpecParser, OptionBelongsToItsFloatItem) {
    // The item is cut at '?' and the option at '='. The option must not turn up as a second
    // parameter, and its value stays text: "-1" is not turned into a number, and text() joins key
    // and value again as they were written.
    const parsed_spec parsed = parse_spec("num_rays:float?smooth=-1");
    ASSERT_EQ(parsed.parameters.size(), 1u);
    const auto& p = parsed.parameters[0];
    EXPECT_EQ(p.name, "num_rays");
    EXPECT_EQ(p.type_code, qel_type_float);
    ASSERT_TRUE(p.option.has_value());
    EXPECT_EQ(p.option->key, "smooth");
    EXPECT_EQ(p.option->value, "-1");
    EXPECT_EQ(p.option->text(), "smooth=-1");
    EXPECT_TRUE(parsed.groups.empty());
}

TEST(SpecParser, SpecsThatDeclareNothing) {
    for (const char* spec : {"", "   ", "g:complex{}", "g:complex{   }  "}) {
        EXPECT_TRUE(parse_spec(spec).parameters.empty()) << "'" << spec << "'";
    }
    // A group with nothing in it is still recorded, so a spec without parameters need not be a
    // spec without groups.
    EXPECT_EQ(parse_spec("g:complex{   }  ").groups.size(), 1u);
}

TEST(SpecParser, SpacesAllowedBeforeNamesAroundClosingBracesAndAtTheEnd) {
    // A space before a comma is accepted after a closing brace, as in "g:complex{a:float}
    // ,b:float", but not after a plain item: "a:float ,b:float" is among the malformed specs
    // below.
    for (const char* spec : {"  a:float", "a:float,   b:float", "a:float   ", "g:complex{a:float   }",
                             "g:complex{a:float}   ,b:float", "g:complex{  a:float}  ", "g:complex{a:float}?k=v"}) {
        EXPECT_NO_THROW(parse_spec(spec)) << "'" << spec << "'";
    }
    // An option behind the closing brace belongs to the group, not to the last item inside it.
    EXPECT_EQ(parse_spec("g:complex{a:float}?k=v").groups[0].option->text(), "k=v");
}

TEST(SpecParser, GroupsNestUpToTheDepthLimitAndNoDeeper) {
    // Builds a spec that is valid but for its depth: a depth of 2 gives
    // "g:complex{g:complex{a:float}}". The braces always balance, so a refusal can only be due to
    // the nesting.
    const auto nested = [](size_t depth) {
        std::string spec;
        for (size_t i = 0; i < depth; ++i) spec += "g:complex{";
        return spec + "a:float" + std::string(depth, '}');
    };
    const parsed_spec deepest = parse_spec(nested(qel_host::max_group_depth));
    ASSERT_EQ(deepest.parameters.size(), 1u);
    EXPECT_EQ(deepest.parameters[0].group_path.size(), qel_host::max_group_depth);

    // A hostile spec nested a hundred thousand deep is refused at the first
    // group too many, quickly and without exhausting anything.
    try {
        parse_spec(nested(100000));
        FAIL();
    } catch (const spec_error& e) {
        // Each "g:complex{" is 10 characters long, so once the permitted groups are open the next
        // one's name starts at 10 times the limit. The error points at that name, not at its brace
        // and not at the end of the text.
        EXPECT_EQ(e.offset(), qel_host::max_group_depth * std::string("g:complex{").size());
    }
}

TEST(SpecParser, TypeNamesAndCodesCorrespond) {
    // Going from code to name and back catches a name missing from either direction as well as two
    // codes that share a name.
    for (int code : {1, 2, 5, 6, 7, 9, 11}) {
        EXPECT_EQ(qel_host::type_code_of(qel_host::type_name_of(code)), code);
    }
    // complex opens a group and is not a type a parameter can have, so it has no code. Both
    // lookups answer an unknown input with an empty result, 0 or "", rather than an exception.
    EXPECT_EQ(qel_host::type_code_of("complex"), 0);
    EXPECT_EQ(qel_host::type_name_of(3), "");
}

// The offset counts characters from 0. Where the text ends too early it equals the length of the
// spec, one past the last character: "a:" fails at 2.
struct malformed_case {
    const char* spec;
    size_t offset;
    const char* expected;  // part of what the error says was expected
};

void PrintTo(const malformed_case& c, std::ostream* os) { *os << "'" << c.spec << "'"; }

class MalformedSpecs : public ::testing::TestWithParam<malformed_case> {};

TEST_P(MalformedSpecs, NameThePositionAndWhatWasExpected) {
    const malformed_case& c = GetParam();
    try {
        parse_spec(c.spec);
        // Without this a spec that is wrongly accepted would pass, since every check stands in the
        // catch block.
        FAIL() << "accepted '" << c.spec << "'";
    } catch (const spec_error& e) {
        EXPECT_EQ(e.offset(), c.offset) << "'" << c.spec << "': " << e.what();
        // Only a part is compared, so a table row can name the one thing that matters while the
        // error may list other things that were expected as well.
        EXPECT_NE(e.expected().find(c.expected), std::string::npos) << "'" << c.spec << "': " << e.what();
        EXPECT_NE(std::string(e.what()).find("at offset " + std::to_string(c.offset)), std::string::npos);
    }
}

// An unknown type is reported where its word begins, not where it stops matching: "a:float3x"
// fails at 2. A missing separator is reported at the character found in its place, so "a:float
// ,b:float" fails at the space, 7. A second option fails at its '?': in "a:mesh?min=0?x=1" that is
// 12. A repeated name fails at its second use, with the first one's offset in the text: in
// "a:float,a:float3" these are 8 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedSpecs,
    ::testing::Values(malformed_case{"a", 1, "':' after the name 'a'"},
                      malformed_case{":float", 0, "a parameter name"},
                      malformed_case{"A:float", 0, "a parameter name"},
                      malformed_case{"a :float", 1, "':' after the name 'a'"},
                      malformed_case{"a:", 2, "a type"},
                      malformed_case{"a: float", 2, "a type"},
                      malformed_case{"a:floot", 2, "a type"},
                      malformed_case{"a:float3x", 2, "a type"},
                      malformed_case{"a:float9", 2, "a type"},  // 'z' and '9' are type letters: one unknown word
                      malformed_case{"a:floatz", 2, "a type"},
                      malformed_case{"a:float,", 8, "a parameter name"},
                      malformed_case{"a:float,,b:float", 8, "a parameter name"},
                      malformed_case{"a:float ,b:float", 7, "',' right after the item"},
                      malformed_case{"a:float;b:float", 7, "',' or the end of the spec text"},
                      malformed_case{"a:float\t", 7, "',' or the end of the spec text"},
                      malformed_case{"a:float?", 8, "an option key"},
                      malformed_case{"a:float?smooth", 14, "'='"},
                      malformed_case{"a:float?smooth =1", 14, "'='"},
                      malformed_case{"a:float?smooth=", 15, "an option value"},
                      malformed_case{"a:mesh?min=0?x=1", 12, "',' or the end of the spec text"},
                      malformed_case{"g:complex a:float}", 9, "'{' right after 'complex'"},
                      malformed_case{"g:complex{a:float", 17, "'}' to close the group 'g' opened at offset 0"},
                      malformed_case{"g:complex{a:float b:float}", 17, "',' right after the item"},
                      malformed_case{"g:complex{a:float,}", 18, "a parameter name"},
                      malformed_case{"g:complex{a:float}}", 18, "no group is open"},
                      malformed_case{"a:float}", 7, "no group is open"},
                      malformed_case{"a:float,a:float3", 8, "'a' is listed already at offset 0"}));

}  // namespace
