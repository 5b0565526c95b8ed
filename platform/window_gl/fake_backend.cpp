/*
 * Stands in for a window system by keeping its state in plain containers. Each operation records
 * its call before its outcome is decided, so refused calls appear in the record too. Made-up
 * handles enter the live sets when something is created and leave them when it is released, which
 * is what all_released() looks at. A pixel-format choice also leaves its request behind, and later
 * attribute queries are answered from it.
 */
#include "fake_backend.h"

namespace window_gl {

namespace {

intptr_t as_arg(const void* handle) { return reinterpret_cast<intptr_t>(handle); }

// The list up to its closing 0, which is kept.
std::vector<int> copy_list(const int* list) {
    std::vector<int> copy;
    // A null list gives an empty copy and an empty list gives {0}, so the record tells the two
    // apart.
    if (!list) return copy;
    int i = 0;
    // Only the first of each pair is tested against 0, so a value of 0 does not end the list: {5,
    // 0, 6, 1, 0} is copied whole.
    for (; list[i] != 0; i += 2) copy.insert(copy.end(), {list[i], list[i + 1]});
    copy.push_back(0);
    return copy;
}

}  // namespace

std::vector<std::string> fake_backend::call_names() const {
    std::vector<std::string> names;
    for (const call& c : calls) names.push_back(c.name);
    return names;
}

// The pointer leads into calls, so it may dangle once another call is recorded.
const fake_backend::call* fake_backend::find(const std::string& name, int n) const {
    // n goes down only when the name matches. With n = 1 the first match lowers it to 0 and the
    // second is returned.
    for (const call& c : calls)
        if (c.name == name && n-- == 0) return &c;
    return nullptr;
}

int fake_backend::count(const std::string& name) const {
    int n = 0;
    for (const call& c : calls) n += c.name == name;
    return n;
}

fake_backend::call& fake_backend::record(const std::string& name, std::vector<intptr_t> args, const int* list) {
    calls.push_back(call{name, std::move(args), copy_list(list)});
    // The callback runs before the operation looks at the script, so a fail() made inside it
    // already applies to this very call.
    if (on_call) on_call(calls.back());
    return calls.back();
}

// Kinds keep the handles of different objects apart: 0x1000 contexts,
// 0x2000 pixel buffers, 0x3000 buffer surfaces.
void* fake_backend::make_handle(uintptr_t kind) { return reinterpret_cast<void*>(kind + 0x10 * next_handle_++); }

extension_flags fake_backend::extensions() {
    record("extensions", {});
    return flags;
}

device_context fake_backend::current_dc() {
    record("current_dc", {});
    return current_dc_value;
}

gl_context fake_backend::current_context() {
    record("current_context", {});
    return current_context_value;
}

bool fake_backend::make_current(device_context dc, gl_context context) {
    record("make_current", {as_arg(dc), as_arg(context)});
    // A refused switch leaves the earlier surface and context current.
    if (failing("make_current")) return false;
    current_dc_value = dc;
    current_context_value = context;
    return true;
}

gl_context fake_backend::create_context(device_context dc) {
    record("create_context", {as_arg(dc)});
    if (failing("create_context")) return nullptr;
    void* context = make_handle(0x1000);
    live_contexts.insert(context);
    return context;
}

bool fake_backend::delete_context(gl_context context) {
    record("delete_context", {as_arg(context)});
    // False for a context that was never made here or is already deleted. The current context
    // value is not changed.
    return live_contexts.erase(context) == 1;
}

bool fake_backend::share_lists(gl_context existing, gl_context fresh) {
    record("share_lists", {as_arg(existing), as_arg(fresh)});
    return !failing("share_lists");
}

bool fake_backend::choose_pixel_format(device_context dc, const int* int_attributes, const float* float_attributes,
                                       unsigned max_formats, int* formats, unsigned* count) {
    record("choose_pixel_format", {as_arg(dc), as_arg(float_attributes), intptr_t(max_formats)}, int_attributes);
    if (failing("choose_pixel_format")) return false;
    // Only a call that succeeds replaces the remembered request, even if it finds no formats; a
    // failing one leaves the last request in force.
    requested_.clear();
    for (int i = 0; int_attributes && int_attributes[i] != 0; i += 2) requested_[int_attributes[i]] = int_attributes[i + 1];
    *count = formats_found < max_formats ? formats_found : max_formats;
    // Just the first entry is written, whatever the count; with a count of 0 formats is left
    // alone.
    if (*count > 0) formats[0] = chosen_format;
    return true;
}

bool fake_backend::get_pixel_format_attributes(device_context dc, int format, int layer, unsigned attribute_count,
                                               const int* attributes, int* values) {
    // This attribute list has a count and no closing 0, so it is appended to the numbers instead
    // of going through copy_list.
    std::vector<intptr_t> args = {as_arg(dc), format, layer, intptr_t(attribute_count)};
    for (unsigned i = 0; i < attribute_count; ++i) args.push_back(attributes[i]);
    record("get_pixel_format_attributes", args);
    if (failing("get_pixel_format_attributes")) return false;
    for (unsigned i = 0; i < attribute_count; ++i) {
        // Values ahead of the failing attribute have been written by now, so the output is partly
        // filled when the query fails.
        if (failing_attributes.count(attributes[i])) return false;
        values[i] = 0;
        // A scripted answer wins over the requested value, and an attribute found in neither reads
        // 0. If 24 was requested and format_answers holds 16, the answer is 16.
        if (auto given = format_answers.find(attributes[i]); given != format_answers.end())
            values[i] = given->second;
        else if (auto asked = requested_.find(attributes[i]); asked != requested_.end())
            values[i] = asked->second;
    }
    return true;
}

pbuffer fake_backend::create_pbuffer(device_context dc, int format, int width, int height, const int* attributes) {
    record("create_pbuffer", {as_arg(dc), format, width, height}, attributes);
    if (failing("create_pbuffer")) return nullptr;
    void* buffer = make_handle(0x2000);
    live_pbuffers.insert(buffer);
    pbuffer_sizes_[buffer] = {width, height};
    return buffer;
}

device_context fake_backend::get_pbuffer_dc(pbuffer buffer) {
    record("get_pbuffer_dc", {as_arg(buffer)});
    if (failing("get_pbuffer_dc") || !live_pbuffers.count(buffer)) return nullptr;
    // Every successful call makes a new surface handle, even for the same buffer, and each must be
    // released before all_released() holds.
    void* dc = make_handle(0x3000);
    live_pbuffer_dcs.insert(dc);
    return dc;
}

int fake_backend::release_pbuffer_dc(pbuffer buffer, device_context dc) {
    record("release_pbuffer_dc", {as_arg(buffer), as_arg(dc)});
    // The buffer is tested first, so releasing a surface after its buffer was destroyed returns 0
    // and leaves the surface in the live set. Callers must release the surface, then destroy the
    // buffer.
    return live_pbuffers.count(buffer) && live_pbuffer_dcs.erase(dc) == 1 ? 1 : 0;
}

bool fake_backend::destroy_pbuffer(pbuffer buffer) {
    record("destroy_pbuffer", {as_arg(buffer)});
    // With its size forgotten, a destroyed buffer makes query_pbuffer fail.
    pbuffer_sizes_.erase(buffer);
    return live_pbuffers.erase(buffer) == 1;
}

bool fake_backend::query_pbuffer(pbuffer buffer, int attribute, int* value) {
    record("query_pbuffer", {as_arg(buffer), attribute});
    auto size = pbuffer_sizes_.find(buffer);
    if (failing("query_pbuffer") || size == pbuffer_sizes_.end()) return false;
    // Width and height are overridden separately: a 256 by 128 buffer with pbuffer_width = 200
    // reports 200 and 128. Other attributes fail and leave *value as it was.
    if (attribute == pbuffer_width_arb) *value = pbuffer_width ? pbuffer_width : size->second.first;
    else if (attribute == pbuffer_height_arb) *value = pbuffer_height ? pbuffer_height : size->second.second;
    else return false;
    return true;
}

bool fake_backend::bind_tex_image(pbuffer buffer, int which) {
    record("bind_tex_image", {as_arg(buffer), which});
    // Only the buffer's being alive counts; whether an image is already bound is not tracked.
    return !failing("bind_tex_image") && live_pbuffers.count(buffer);
}

bool fake_backend::release_tex_image(pbuffer buffer, int which) {
    record("release_tex_image", {as_arg(buffer), which});
    return !failing("release_tex_image") && live_pbuffers.count(buffer);
}

void fake_backend::clear_error_code() { record("clear_error_code", {}); }

}  // namespace window_gl
