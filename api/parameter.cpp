/*
 * Maps a run-time type code to its concrete parameter class, once to build and append a parameter
 * and once to delete it, so type_code must not change in between.
 */
#include "parameter.h"

#include <memory>

namespace {

template <typename P>
qel_module_param_abs* make_and_append(qel_param_list& list, int type_code, const char* name,
                                      bool declare_flag_a, bool declare_flag_b) {
    std::unique_ptr<P> p(new P);
    p->name = name;
    p->type_code = type_code;
    p->declare_flag_a = declare_flag_a;
    p->declare_flag_b = declare_flag_b;
    list.parameters.push_back(p.get());  // may throw; the parameter is freed then
    return p.release();
}

}  // namespace

qel_module_param_abs* create_parameter(qel_param_list& list, int type_code, const char* name,
                                       bool declare_flag_a, bool declare_flag_b) {
    qel_module_param_abs* made = nullptr;
    // Code 3, for example, matches no class: the callback never runs, made stays null and the list
    // is unchanged.
    with_parameter_class(type_code, [&](auto c) {
        using P = typename decltype(c)::type;
        made = make_and_append<P>(list, type_code, name, declare_flag_a, declare_flag_b);
    });
    return made;
}

void destroy_parameter(qel_module_param_abs* p) {
    if (!p) return;
    // A code that is no type was not made by create_parameter: left alone.
    with_parameter_class(p->type_code, [&](auto c) {
        using P = typename decltype(c)::type;
        // The base destructor is protected and not virtual; deleting as P also frees the three
        // value storages.
        delete static_cast<P*>(p);
    });
}
