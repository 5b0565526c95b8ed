// The GL-free part of qel_texture: constructions, copies, destruction and
// the neutral transform. Compiled into the framework, so that every library
// and the host carry texture values without linking GL.
#include "texture.h"

void qel_transform_obj::apply() {
    if (previous) previous->apply();
}

qel_transform_neutral* qel_shared_neutral_transform() {
    // Constant-initialised: valid before any other static object is built.
    static qel_transform_neutral neutral;
    return &neutral;
}

// The fields the record leaves unset at construction get 0 all the same:
// every copy reads them, and copying an indeterminate bool is undefined.
qel_texture::qel_texture()
    : aux_flag(false), transform(qel_shared_neutral_transform()), image_width(0), image_height(0), aux_word(0) {}

qel_texture::qel_texture(uint32_t name, uint32_t target) : qel_texture() {
    is_valid = true;
    gl_name = name;
    gl_target = target;
}

qel_texture::qel_texture(const qel_texture& other) { *this = other; }

qel_texture& qel_texture::operator=(const qel_texture& other) {
    aux_flag = other.aux_flag;
    label = other.label;  // a text copy; copying a text into itself changes nothing
    is_valid = other.is_valid;
    render_target = other.render_target;
    transform = other.transform;
    image_width = other.image_width;
    image_height = other.image_height;
    aux_word = other.aux_word;
    gl_name = other.gl_name;
    gl_target = other.gl_target;
    aux_value = other.aux_value;
    return *this;
}

qel_texture::~qel_texture() = default;  // the label frees its own storage
