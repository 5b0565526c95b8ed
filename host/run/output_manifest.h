// What a run wrote into its output folder, kept beside the files, so that
// the next run into the same folder can remove exactly those and nothing of
// anyone else's: a video made from frame_%04d.png after a shorter run then
// holds that run's frames only.
//
//   <folder>/.qel-host-files   one plain file name per line
#pragma once

#include <string>
#include <vector>

namespace qel_host {

constexpr const char* manifest_file_name = ".qel-host-files";

// Removes the files that the folder's manifest lists (plain names only:
// nothing outside the folder), then writes a manifest of `names`, the
// files this run is about to write. Returns the frame files (frame_*.png)
// still in the folder that this run will not write: frames that no run of
// the tool listed. Throws render_error when the manifest cannot be written.
std::vector<std::string> take_over_output_folder(const std::string& dir, const std::vector<std::string>& names);

}  // namespace qel_host
