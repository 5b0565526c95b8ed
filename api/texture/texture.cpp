// The GL-free part of qel_texture: constructions, copies, destruction and
// the neutral transforms. Compiled into the framework, so that every library
// and the host carry texture values without linking GL.
#include "texture.h"

#include <mutex>
#include <vector>

void qel_transform_obj::apply() {
    if (previous) previous->apply();
}

namespace {

// Every neutral transform this library allocated. It lives as long as the
// library: its destructor runs when the library is unloaded (or at exit) and
// frees them all. Constructions may come from any thread of the host.
class neutral_transform_record {
public:
    // Each one was made by `new qel_transform_neutral`, so that is its exact
    // type (the class has no virtual destructor, by contract).
    ~neutral_transform_record() {
        for (qel_transform_neutral* t : held_) {
            t->~qel_transform_neutral();
            ::operator delete(t);
        }
    }
    qel_transform_neutral* make() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(nullptr);  // room first: a failure here allocates nothing
        try {
            held_.back() = new qel_transform_neutral;
        } catch (...) {
            held_.pop_back();
            throw;
        }
        return held_.back();
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.size();
    }

private:
    std::mutex mutex_;
    std::vector<qel_transform_neutral*> held_;
};

neutral_transform_record& neutral_transforms() {
    static neutral_transform_record record;
    return record;
}

}  // namespace

qel_transform_neutral* qel_new_neutral_transform() { return neutral_transforms().make(); }

size_t qel_neutral_transforms_held() { return neutral_transforms().size(); }

// The fields the record leaves unset at construction get 0 all the same:
// every copy reads them, and copying an indeterminate bool is undefined.
qel_texture::qel_texture()
    : aux_flag(false), transform(qel_new_neutral_transform()), image_width(0), image_height(0), aux_word(0) {}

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
