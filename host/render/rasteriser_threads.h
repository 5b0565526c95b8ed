// Mesa's software rasteriser, llvmpipe, rasterises on threads of its own.
// Mesa 22.3 (Debian 12's) has a race there: a thread that waits for a fence
// may find it signalled and free it while the rasteriser thread that
// signalled it is still unlocking the fence's mutex, which then writes into
// freed memory. The heap is corrupt from then on, and a long run ends inside
// the allocator: a render-texture graph crashed after thousands of frames
// (bench/soak/ shows it and the figures with and without the threads).
//
// qel-host therefore asks llvmpipe to rasterise on the drawing thread itself
// (LP_NUM_THREADS=0) unless the user has set LP_NUM_THREADS: the frames are
// the same bytes, large frames take somewhat longer, and other drivers ignore
// the variable. It must be set before the first GL context of the process.
#pragma once

#include <cstdlib>

namespace qel_host {

// The last argument keeps a value the user gave, even an empty one.
inline void rasterise_on_drawing_thread_unless_asked() { setenv("LP_NUM_THREADS", "0", 0); }

}  // namespace qel_host
