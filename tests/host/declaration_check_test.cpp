// Declared parameters against the specs that list them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/declaration_check.h"
#include "core/spec_parser.h"
#include "hosted_rig.h"
#include "parameter.h"

namespace {

using namespace qel_host;

// Parameter lists as a module would leave them, each parameter given by its
// type code and name, freed as the host frees them.
struct declared_lists {
    using parameters = std::vector<std::pair<int, const char*>>;

    qel_param_list in;
    qel_param_list out;
    // The lists are filled by add() rather than here because a gtest ASSERT_ macro returns from
    // the function it stands in, which a constructor does not allow.
    declared_lists(const parameters& inputs, const parameters& outputs) {
        add(in, inputs);
        add(out, outputs);
    }
    // Runs also when an ASSERT_ in a test body returns early, so a failing test still frees its
    // parameters.
    ~declared_lists() {
        destroy_parameters(in);
        destroy_parameters(out);
    }

private:
    // A failed creation ends only this call: the test is marked as failed but goes on with the
    // parameters added up to then.
    static void add(qel_param_list& list, const parameters& declared) {
        for (const auto& [type_code, name] : declared)
            ASSERT_NE(create_parameter(list, type_code, name, false, false), nullptr) << name;
    }
};

// Plain substring search over every line, so a test can name the telling part of a message and
// does not depend on how many problems are reported or in which order.
bool mentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& p : problems)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

TEST(DeclarationCheck, MatchingDeclarationHasNoProblemsAndNothingUnlisted) {
    // Names and types agree with the specs below in both lists; the `?smooth=-1` after num_rays
    // must not count as a difference.
    declared_lists d({{qel_type_float, "num_rays"}, {qel_type_float4, "center_color"}}, {{qel_type_mesh, "mesh"}});
    const declaration_report r = check_declarations(parse_spec("num_rays:float?smooth=-1,center_color:float4"),
                                                    parse_spec("mesh:mesh"), d.in, d.out);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.problems.empty());
    EXPECT_TRUE(r.unlisted.empty());
}

TEST(DeclarationCheck, ParametersTheSpecDoesNotListAreReportedAsUnlistedNotAsProblems) {
    // The sprite renderer's shape: three float inputs its spec leaves out.
    declared_lists d({{qel_type_particlesystem, "particlesystem"},
                      {qel_type_float, "alpha"},
                      {qel_type_float, "size"},
                      {qel_type_float, "angle"}},
                     {{qel_type_render, "render_out"}});
    const declaration_report r = check_declarations(parse_spec("particlesystem:particlesystem"),
                                                    parse_spec("render_out:render"), d.in, d.out);
    EXPECT_TRUE(r.ok());
    // Must stop the test on a wrong size, since the next lines index the first three entries.
    ASSERT_EQ(r.unlisted.size(), 3u);
    const std::vector<std::string> names = {r.unlisted[0].name, r.unlisted[1].name, r.unlisted[2].name};
    // Compared as a sequence, so the unlisted parameters must come in the order they were
    // declared.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "size", "angle"}));
    EXPECT_EQ(r.unlisted[0].dir, direction::input);
    EXPECT_EQ(r.unlisted[0].type_code, qel_type_float);
}

struct mismatch_case {
    const char* name;
    const char* input_spec;
    const char* output_spec;
    // A fragment that at least one reported line must contain. The numbers in brackets are type
    // codes: in WrongInputType, 2 belongs to the float3 of the spec and 6 to the float that was
    // declared.
    const char* problem;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// mismatch_case; failures then show the case's name instead of its raw bytes.
void PrintTo(const mismatch_case& c, std::ostream* os) { *os << c.name; }

class DeclarationMismatch : public ::testing::TestWithParam<mismatch_case> {};

// Declared: inputs size:float, color:float4; output mesh:mesh.
TEST_P(DeclarationMismatch, IsAProblemThatSaysWhatDiffers) {
    const mismatch_case& c = GetParam();
    // The declaration is the same for every case and only the specs vary, so a new row in the
    // table has to differ from these three parameters.
    declared_lists d({{qel_type_float, "size"}, {qel_type_float4, "color"}}, {{qel_type_mesh, "mesh"}});
    const declaration_report r = check_declarations(parse_spec(c.input_spec), parse_spec(c.output_spec), d.in, d.out);
    EXPECT_FALSE(r.ok());
    // The EXPECT_FALSE above does not stop the test, so the list may be empty here and problems[0]
    // is read only when there is one.
    EXPECT_TRUE(mentions(r.problems, c.problem)) << (r.problems.empty() ? "no problem" : r.problems[0]);
}

// The last argument turns each case's name into the test's suffix, as in
// Table/DeclarationMismatch.IsAProblemThatSaysWhatDiffers/NotDeclared. gtest requires these names
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DeclarationMismatch,
    ::testing::Values(
        mismatch_case{"NotDeclared", "size:float,color:float4,speed:float", "mesh:mesh",
                      "'speed' is listed as an input but not declared"},
        mismatch_case{"WrongList", "size:float,color:float4,mesh:mesh", "mesh:mesh",
                      "'mesh' is listed as an input but declared as an output"},
        mismatch_case{"WrongInputType", "size:float3,color:float4", "mesh:mesh",
                      "input 'size' is listed as float3 (2) but declared as float (6)"},
        mismatch_case{"WrongOutputType", "size:float,color:float4", "mesh:particlesystem",
                      "output 'mesh' is listed as particlesystem (11) but declared as mesh (9)"},
        mismatch_case{"OutputListedAsInput", "size:float,color:float4", "mesh:mesh,size:float",
                      "'size' is listed as an output but declared as an input"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeclarationCheck, ANameDeclaredTwiceInOneListIsAProblem) {
    // Both entries have the type the spec gives for size, so the repeated name is the only thing
    // wrong with the inputs. add() also requires that the second creation succeeds, so the
    // duplicate is left for check_declarations to find.
    declared_lists d({{qel_type_float, "size"}, {qel_type_float, "size"}}, {});
    const declaration_report r = check_declarations(parse_spec("size:float"), parse_spec(""), d.in, d.out);
    EXPECT_TRUE(mentions(r.problems, "input 'size' is declared twice"));
}

}  // namespace
