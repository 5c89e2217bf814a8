#pragma once

namespace kst {

// The photometry source is the first active source whose camera the camera layer reports as the
// photometry model; -1 when there is none. A stored photometry source index is valid only from 0
// up to the active source count; -1 means none.
int FindPhotometryCamera();
bool IsPhotometryCamera(int source);
bool IsValidPhotometrySource(int source);

} // namespace kst
