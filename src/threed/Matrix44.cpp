/*
 * Builds, copies and destroys matrices while keeping their live count; assignment leaves it
 * unchanged, since no object is added.
 */
#include "threed/Matrix44.h"

#include "threed/MathCounters.h"

namespace kst {

using threed_math::Counts;

matrix44::matrix44() : m{} { ++Counts().matrices; }
matrix44::matrix44(const matrix44& o) : m(o.m) { ++Counts().matrices; }
matrix44::~matrix44() { --Counts().matrices; }

void matrix44::identity() {
    m.fill(0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

} // namespace kst
