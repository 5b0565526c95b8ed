// Fuzz target: the parameter spec parser.
//
// Any text is a possible spec (a library describes itself with whatever it
// likes). parse_spec must either return a parse whose parameters all name a
// known type and stand where their names are, or raise spec_error at an
// offset inside the text; anything else (another exception, a crash, a
// sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/spec_parser.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const qel_host::parsed_spec spec = qel_host::parse_spec(text);
        for (const qel_host::spec_parameter& p : spec.parameters) {
            require(p.type_code != 0 && qel_host::type_code_of(p.type) == p.type_code);
            require(!p.name.empty() && p.offset < size && text.substr(p.offset, p.name.size()) == p.name);
            require(spec.find(p.name) == &p);
        }
        for (const qel_host::spec_group& g : spec.groups)
            require(!g.name.empty() && g.offset < size && text.substr(g.offset, g.name.size()) == g.name);
    } catch (const qel_host::spec_error& e) {
        require(e.offset() <= size);
    }
    return 0;
}
