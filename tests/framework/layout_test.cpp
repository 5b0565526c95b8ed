// The in-memory contract of the classes with virtual operations: field
// offsets (the plain records are pinned by static_asserts in their headers)
// and the order of the table of virtual operations, proven by calling each
// slot of the table and seeing which operation answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "module.h"
#include "offset_in.h"
#include "parameter.h"

namespace {

// Lets a call through a raw table slot be identified: operations without a result note their name,
// and the integer ones return distinct numbers. host_message is not overridden, so its slot
// reaches the base's default.
class probe_module : public qel_module {
public:
    std::vector<std::string> calls;
    void host_call_a() override { calls.push_back("host_call_a"); }
    void describe(qel_module_description&) override { calls.push_back("describe"); }
    void declare_parameters(qel_param_list&, qel_param_list&) override { calls.push_back("declare_parameters"); }
    void host_call_b() override { calls.push_back("host_call_b"); }
    // The answers 101, 102 and 103 differ from one another and from the base's defaults of 1 and
    // 0, so a wrong slot cannot pass by chance.
    int host_check_a() override { return 101; }
    int host_check_b() override { return 102; }
    void set_host_value(int v) override { calls.push_back("set_host_value " + std::to_string(v)); }
    void host_call_c() override { calls.push_back("host_call_c"); }
    int host_check_c() override { return 103; }
    void host_call_d() override { calls.push_back("host_call_d"); }
    void host_call_e() override { calls.push_back("host_call_e"); }
    void host_call_f() override { calls.push_back("host_call_f"); }
    void compute() override { calls.push_back("compute"); }
    void render_output() override { calls.push_back("render_output"); }
    void host_call_g() override { calls.push_back("host_call_g"); }
    void host_call_h() override { calls.push_back("host_call_h"); }
    void release_resources() override { calls.push_back("release_resources"); }
};

using void_slot = void (*)(qel_module*);
using int_slot = int (*)(qel_module*);

// The first word of the object points to its table of virtual operations, an array of code
// addresses. The index is not checked, and the caller must cast the result to the signature of
// that slot.
void* slot(qel_module* m, int index) { return (*reinterpret_cast<void***>(m))[index]; }

// The table pointer fills bytes 0 to 7, so the first field starts at 8. host_text takes 24 bytes,
// 16 to 39. The two one-byte flags at 44 and 45 leave two bytes of padding before host_value at
// 48.
TEST(ModuleLayout, FieldOffsets) {
    probe_module m;
    EXPECT_EQ(offset_in(m, m.engine_state), 8u);
    EXPECT_EQ(offset_in(m, m.host_text), 16u);
    EXPECT_EQ(offset_in(m, m.host_number), 40u);
    EXPECT_EQ(offset_in(m, m.declared), 44u);
    EXPECT_EQ(offset_in(m, m.host_flag), 45u);
    EXPECT_EQ(offset_in(m, m.host_value), 48u);
}

// Calls each slot as a plain function with the object as first argument, as the 64-bit calling
// conventions pass it. A virtual operation inserted or moved in the base shifts the slots behind
// it, and a host built against the old order would then call the wrong ones.
TEST(ModuleLayout, VirtualOperationsInContractOrder) {
    probe_module m;
    const std::vector<std::pair<int, const char*>> void_slots = {
        {0, "host_call_a"},  {3, "host_call_b"},  {8, "host_call_c"},        {10, "host_call_d"},
        {11, "host_call_e"}, {12, "host_call_f"}, {13, "compute"},           {14, "render_output"},
        {15, "host_call_g"}, {16, "host_call_h"}, {17, "release_resources"},
    };
    for (const auto& [index, name] : void_slots) {
        // Emptied per slot, so exactly one entry proves that this slot, and nothing else,
        // answered.
        m.calls.clear();
        reinterpret_cast<void_slot>(slot(&m, index))(&m);
        ASSERT_EQ(m.calls.size(), 1u) << index;
        EXPECT_EQ(m.calls[0], name) << index;
    }
    EXPECT_EQ(reinterpret_cast<int_slot>(slot(&m, 4))(&m), 101);
    EXPECT_EQ(reinterpret_cast<int_slot>(slot(&m, 5))(&m), 102);
    EXPECT_EQ(reinterpret_cast<int_slot>(slot(&m, 9))(&m), 103);

    // Slots 1, 2 and 7 take arguments, so each needs its own function type; calling them as
    // void_slot would leave the parameters undefined. One shared log then checks all three,
    // including that 42 arrived.
    qel_module_description d;
    m.calls.clear();
    reinterpret_cast<void (*)(qel_module*, qel_module_description&)>(slot(&m, 1))(&m, d);
    qel_param_list in, out;
    reinterpret_cast<void (*)(qel_module*, qel_param_list&, qel_param_list&)>(slot(&m, 2))(&m, in, out);
    reinterpret_cast<void (*)(qel_module*, int)>(slot(&m, 7))(&m, 42);
    EXPECT_EQ(m.calls, (std::vector<std::string>{"describe", "declare_parameters", "set_host_value 42"}));

    // Slot 6 returns a text by value: the caller passes the result's storage.
    dyn_string* text = reinterpret_cast<dyn_string* (*)(dyn_string*, qel_module*)>(slot(&m, 6))(
        reinterpret_cast<dyn_string*>(new char[sizeof(dyn_string)]), &m);
    // The increment of 100 shows that the call constructed a text in the raw storage, since
    // nothing here initialised it.
    EXPECT_EQ(text->count, 0u);
    EXPECT_EQ(text->increment, 100u);
    // The storage came from new char[], so the text is destroyed by hand and the block then
    // released as characters; a plain delete on the text would not match the allocation.
    text->~dyn_string();
    delete[] reinterpret_cast<char*>(text);
}

// The base part ends with host_tag at 44, after four one-byte flags at 40 to 43. The template part
// adds three pointers at 48, 56 and 64, then has_backup at 72, which puts value at the same offset
// whatever the element type.
TEST(ParameterLayout, FieldOffsetsOfBaseAndTemplate) {
    qel_param_list list;
    auto* p = create_parameter_as<qel_param_float3>(list, "v");
    EXPECT_EQ(offset_in(*p, p->type_code), 8u);
    EXPECT_EQ(offset_in(*p, p->name), 16u);
    EXPECT_EQ(offset_in(*p, p->valid), 40u);
    EXPECT_EQ(offset_in(*p, p->updated), 41u);
    EXPECT_EQ(offset_in(*p, p->declare_flag_a), 42u);
    EXPECT_EQ(offset_in(*p, p->declare_flag_b), 43u);
    EXPECT_EQ(offset_in(*p, p->host_tag), 44u);
    EXPECT_EQ(offset_in(*p, p->value), 48u);
    EXPECT_EQ(offset_in(*p, p->last_assigned), 56u);
    EXPECT_EQ(offset_in(*p, p->backup), 64u);
    EXPECT_EQ(offset_in(*p, p->has_backup), 72u);
    // The list does not free the parameters created into it, so each needs its own destroy call.
    destroy_parameter(p);
}

// If the two slots were swapped, the first call would be a restore with nothing backed up and
// has_backup would stay false. The second call must then bring 1 back over the 9.
TEST(ParameterLayout, TableHoldsBackupThenRestore) {
    qel_param_list list;
    auto* p = create_parameter_as<qel_param_float>(list, "f");
    p->set(1.0f, 0);
    void** table = *reinterpret_cast<void***>(p);
    reinterpret_cast<void (*)(qel_module_param_abs*)>(table[0])(p);  // backup_value
    EXPECT_TRUE(p->has_backup);
    p->set(9.0f, 0);
    reinterpret_cast<void (*)(qel_module_param_abs*)>(table[1])(p);  // restore_value
    EXPECT_EQ(p->value[0], 1.0f);
    destroy_parameter(p);
}

}  // namespace
