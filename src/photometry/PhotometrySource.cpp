/*
 * Finds the photometry source by scanning the active sources in index order, and range-checks a
 * given index before asking for its camera type.
 */
#include "photometry/PhotometrySource.h"

#include "engine/SourceSlots.h"

namespace kst {

bool IsValidPhotometrySource(int source) { return source >= 0 && source < SourceCount; }

bool IsPhotometryCamera(int source) { return IsValidPhotometrySource(source) && IsAuxiliaryCameraSource(source); }

int FindPhotometryCamera()
{
    for (int i = 0; i < SourceCount; ++i) {
        if (IsAuxiliaryCameraSource(i)) {
            return i;
        }
    }
    return -1;
}

} // namespace kst
