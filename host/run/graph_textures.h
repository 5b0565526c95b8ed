// The texture inputs of a graph file, in the order a run needs them:
//
//   1. read_texture_images: every PNG the file names is read before any
//      library is loaded or anything is written; a file that is missing,
//      damaged or not a PNG is a problem line naming it (as the graph
//      file's other problems are).
//   2. graph_textures: once the GL context exists and before any module is
//      made, the host uploads the soft dot and every image (host_textures.h).
//   3. give_texture_inputs: after the modules are made, every texture input
//      takes the texture the file names; one given nothing and fed by no
//      connection takes the soft dot.
//
// The textures outlive the modules: a run keeps graph_textures until every
// module is released, then unloads the GL textures.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "render/host_textures.h"
#include "render/image.h"
#include "run/graph_file.h"
#include "run/graph_plan.h"

namespace qel_host {

// Far beyond any sprite image; bigger ones are refused before GL sees them.
constexpr int max_texture_side = 4096;

// The pixels of every image the file names, each file once however many
// ways it is named, and the image of each path as written.
struct texture_images {
    std::vector<rgba_image> images;
    std::map<std::string, size_t> by_written_path;  // index into `images`
};

texture_images read_texture_images(const graph_file& file, const std::string& graph_directory,
                                   problem_list& problems);

class graph_textures {
public:
    // Uploads the soft dot and every image; the GL context must be current.
    explicit graph_textures(const texture_images& images);

    const qel_texture& soft_dot() const { return *soft_dot_; }
    const qel_texture& for_source(const texture_source& source) const;

private:
    host_texture_set set_;
    const qel_texture* soft_dot_ = nullptr;
    std::map<std::string, const qel_texture*> images_;
};

// Sets every texture input of the built graph (see step 3 above).
void give_texture_inputs(const graph_file& file, built_graph& built, const graph_textures& textures);

}  // namespace qel_host
