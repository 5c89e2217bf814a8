#pragma once

namespace kst {

// Newton-Taubin algebraic circle fit of n points. False, with cx, cy and r set to 0, when the
// points define no circle: fewer than 3, all equal, collinear, or not finite.
[[nodiscard]] bool FitCircle(int n, const double* x, const double* y, double& cx, double& cy, double& r);

// Straightness measure of a rows x n grid of points (x, y float pairs, row after row): every row
// and every column is fitted with a circle, and the result is the root of the mean of their squared
// RMS distances from the fitted circles. A collinear row or column has no circle; it counts with
// its distance from its line (0 for exactly straight points). -1 (a residual is never negative)
// when n or rows is below 3 or a row or column has all its points equal or not finite.
double CircleFitResidual(int n, int rows, const float* points);

} // namespace kst
