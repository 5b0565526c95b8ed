#include "run/graph_textures.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <new>

#include "core/module_instance.h"
#include "core/text.h"
#include "render/render_error.h"

namespace qel_host {
namespace {

// `written` relative to `graph_directory` (empty: the current folder); an
// absolute path stays as it is.
std::string texture_image_path(const std::string& graph_directory, const std::string& written) {
    const std::filesystem::path path(written);
    if (path.is_absolute() || graph_directory.empty()) return written;
    return (std::filesystem::path(graph_directory) / path).string();
}

// The image at `path`, or the reason it cannot be a texture. An image larger
// than a texture may be is refused from its header, before it is decoded.
std::string read_one_image(const std::string& path, rgba_image& image) {
    try {
        image = read_png(path, png_read_limits{max_texture_side});
    } catch (const png_too_large& e) {
        return "cannot use " + shown_path(path) + " as a texture: it is " + std::to_string(e.width) + "x" +
               std::to_string(e.height) + ", textures are at most " + std::to_string(max_texture_side) +
               " pixels a side";
    } catch (const render_error& e) {
        return e.what();  // "cannot read PATH: ...", the path already shown safely
    } catch (const std::bad_alloc&) {
        return "cannot read " + shown_path(path) + ": the image is too large to hold in memory";
    }
    return "";
}

// One file however it is named ("a.png", "./a.png", a link to it): its
// device and inode, or the path itself when it cannot be looked at (the
// read then says why).
std::string file_identity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "path:" + path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

texture_images read_texture_images(const graph_file& file, const std::string& graph_directory,
                                   problem_list& problems) {
    texture_images images;
    std::map<std::string, size_t> by_identity;
    for (const file_module& m : file.modules)
        for (const input_value& v : m.inputs) {
            if (!v.texture || v.texture->what != texture_source::kind::image) continue;
            if (images.by_written_path.count(v.texture->name)) continue;  // read once, however often it is named
            const std::string path = texture_image_path(graph_directory, v.texture->name);
            const std::string identity = file_identity(path);
            if (const auto known = by_identity.find(identity); known != by_identity.end()) {
                images.by_written_path.emplace(v.texture->name, known->second);  // the same file, named another way
                continue;
            }
            rgba_image image;
            const std::string problem = read_one_image(path, image);
            if (!problem.empty()) {
                problems.add(m.where, input_where(v.name) + ": " + problem);
                continue;
            }
            by_identity.emplace(identity, images.images.size());
            images.by_written_path.emplace(v.texture->name, images.images.size());
            images.images.push_back(std::move(image));
        }
    return images;
}

graph_textures::graph_textures(const texture_images& images) {
    soft_dot_ = &set_.upload(soft_dot_image(), "soft_dot");
    std::vector<const qel_texture*> uploaded(images.images.size(), nullptr);
    for (const auto& [path, index] : images.by_written_path) {
        if (!uploaded[index]) uploaded[index] = &set_.upload(images.images[index], path);
        images_[path] = uploaded[index];
    }
}

const qel_texture& graph_textures::for_source(const texture_source& source) const {
    if (source.what == texture_source::kind::sprite) return *soft_dot_;  // the one built-in sprite
    const auto found = images_.find(source.name);
    if (found == images_.end()) throw host_error("the image " + in_quotes(source.name) + " was not read before the run");
    return *found->second;
}

void give_texture_inputs(const graph_file& file, built_graph& built, const graph_textures& textures) {
    graph& g = *built.graph;
    for (size_t i = 0; i < file.modules.size(); ++i) {
        const instance_id id = built.instance_of[i];
        const qel_param_list& inputs = g.instance(id).inputs();
        for (uint32_t k = 0; k < inputs.parameters.count; ++k) {
            qel_module_param_abs* p = inputs.parameters.data[k];
            if (p->type_code != qel_type_texture || g.is_connected_input(p)) continue;
            const std::string name = to_string(p->name);
            const std::vector<input_value>& given = file.modules[i].inputs;
            const auto v = std::find_if(given.begin(), given.end(),
                                        [&](const input_value& in) { return in.name == name && in.texture; });
            if (v == given.end()) g.set_input(id, name, textures.soft_dot());
            else if (v->texture->what != texture_source::kind::render)  // render textures: render_passes.h
                g.set_input(id, name, textures.for_source(*v->texture));
        }
    }
}

}  // namespace qel_host
