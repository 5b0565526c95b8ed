// Thousands of frames of hostile numbers through every module of every
// library under test: each frame some inputs, the frame delta and the
// particles a modifier receives take values drawn from NaN, the infinities,
// zeros of both signs, the tiniest and hugest floats, negative counts and
// values a hair either side of whole numbers. Run under AddressSanitizer and
// UBSan (the sanitizer build of ./qel test), any report fails the run; in
// every build, every published record must stay consistent after every frame.
//
// Count inputs ("num_") are honoured by the libraries up to the 32-bit
// range, so a count of 1e8 would cost gigabytes: here finite counts stay
// below count_cap, while the values that count as nothing (NaN, the
// infinities, negatives, 2^31 and beyond) are all drawn.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "plugin_under_test.h"
#include "scripted_rand.h"

namespace {

using reliability::module_host;

constexpr float count_cap = 1000.0f;
constexpr int frames_per_module = 3000;
constexpr uint32_t max_fed_particles = 400;
constexpr double change_chance = 0.3;  // of each input, each frame

std::vector<float> hostile_values() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {std::nanf(""), -std::nanf(""), inf, -inf, 0.0f, -0.0f,
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                            FLT_MIN, -FLT_MIN, 1e-30f, -1e-30f, FLT_MAX, -FLT_MAX, 1e30f, -1e30f,
                            2147483648.0f, -2147483648.0f, 4294967296.0f, 0.5f, -0.5f, 2.5f};
    for (float whole : {1.0f, 2.0f, 3.0f, 100.0f, 300.0f, count_cap - 1.0f}) {
        v.push_back(whole);
        v.push_back(std::nextafter(whole, 0.0f));
        v.push_back(std::nextafter(whole, inf));
        v.push_back(-whole);
        v.push_back(std::nextafter(-whole, 0.0f));
    }
    return v;
}

bool allowed_as_count(float v) { return !(v >= count_cap && v < 2147483648.0f); }

class hostile_source {
public:
    hostile_source() : values_(hostile_values()) {
        for (float v : values_)
            if (allowed_as_count(v)) counts_.push_back(v);
    }
    float any() { return pick(values_); }
    float count() { return pick(counts_); }
    bool change() { return std::bernoulli_distribution(change_chance)(engine_); }
    uint32_t fed_count() { return std::uniform_int_distribution<uint32_t>(0, max_fed_particles)(engine_); }

private:
    float pick(const std::vector<float>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(engine_)];
    }
    std::vector<float> values_;
    std::vector<float> counts_;
    std::mt19937 engine_{20240613};
};

// Hostile values in every float of the particles a modifier receives.
void spoil_particles(dyn_array<qel_particle>& particles, hostile_source& source) {
    for (uint32_t i = 0; i < particles.count; ++i) {
        float* fields = reinterpret_cast<float*>(&particles.data[i]);
        for (size_t f = 0; f < sizeof(qel_particle) / sizeof(float); ++f)
            if (source.change()) fields[f] = source.any();
    }
}

class HostileInput : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileInput, ThousandsOfHostileFramesKeepEveryRecordConsistent) {
    const reliability::loaded_library& lib = reliability::load_library(GetParam());
    scripted_rand::scope draws;
    hostile_source source;
    for (int index = 0; index < lib.module_count(); ++index) {
        module_host host;
        host.module = lib.create(index);
        ASSERT_NE(host.module, nullptr);
        host.module->engine_state = &host.engine;
        host.module->describe(host.description);
        host.module->declare_parameters(host.inputs, host.outputs);
        for (int frame = 0; frame < frames_per_module; ++frame) {
            host.set_number_inputs([&](const qel_module_param_abs& p, int component) {
                const float* held = p.type_code == qel_type_float    ? static_cast<const qel_param_float&>(p).value
                                    : p.type_code == qel_type_float3 ? static_cast<const qel_param_float3&>(p).value
                                                                     : static_cast<const qel_param_float4&>(p).value;
                if (held && !source.change()) return held[component];
                return reliability::is_count_input(p) ? source.count() : source.any();
            });
            if (source.change()) host.feed_particles(source.fed_count());
            spoil_particles(host.fed_particles, source);
            host.engine.frame_delta = source.change() ? source.any() : 1.0f / 30.0f;
            host.module->compute();
            const std::string problems = host.published_record_problems();
            ASSERT_EQ(problems, "") << lib.deliverable << " module " << index << ", frame " << frame;
        }
        host.module->release_resources();
        destroy_module(host.module);
        host.module = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, HostileInput, ::testing::ValuesIn(reliability::libraries_under_test()),
                         reliability::test_name_of);

}  // namespace
