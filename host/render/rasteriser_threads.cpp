#include "render/rasteriser_threads.h"

#include <cstdlib>

namespace qel_host {

void rasterise_on_drawing_thread_unless_asked() {
    // The last argument keeps a value the user gave, even an empty one.
    setenv("LP_NUM_THREADS", "0", 0);
}

}  // namespace qel_host
