/*
 * Returns the lowest of slots 0 to 8 that IsCameraActive accepts.
 */
#include "threed/ThreeDSourceView.h"

namespace kst {

int ThreeDSourceView::GetFirstCamera() const {
    for (int i = 0; i < 9; ++i)
        if (IsCameraActive(i)) return i;
    return -1;
}

} // namespace kst
