/*
 * Fits circles to points and uses the fits to score how straight the rows and columns of a point
 * grid are. FitCircle reduces the points to moments about their mean, finds a root of a cubic by
 * Newton's method and derives centre and radius from it. CircleFitResidual gathers one row or
 * column at a time and passes it to SquaredFitError, which falls back to the best line when there
 * is no circle. Nothing is kept between calls.
 */
#include "foundation/CircleFit.h"

#include <cmath>
#include <vector>

#include "foundation/MorvLog.h"

namespace kst {

bool FitCircle(int n, const double* x, const double* y, double& cx, double& cy, double& r) {
    // Cleared first so that every early return leaves the outputs at 0.
    cx = cy = r = 0.0;
    if (n < 3 || x == nullptr || y == nullptr) {
        return false;
    }
    double meanX = 0.0;
    double meanY = 0.0;
    for (int i = 0; i < n; ++i) {
        meanX += x[i];
        meanY += y[i];
    }
    meanX /= n;
    meanY /= n;

    // Moments of the centred points, with z the squared distance from the mean. Centring makes the
    // first moments of x and y vanish, so they drop out of the equations below.
    double mxx = 0, myy = 0, mxy = 0, mxz = 0, myz = 0, mzz = 0;
    for (int i = 0; i < n; ++i) {
        const double xi = x[i] - meanX;
        const double yi = y[i] - meanY;
        const double zi = xi * xi + yi * yi;
        mxy += xi * yi;
        mxx += xi * xi;
        myy += yi * yi;
        mxz += xi * zi;
        myz += yi * zi;
        mzz += zi * zi;
    }
    mxx /= n;
    myy /= n;
    mxy /= n;
    mxz /= n;
    myz /= n;
    mzz /= n;

    const double mz = mxx + myy;
    // Zero means that all points coincide; the negated test also stops NaN.
    if (!(mz > 0.0) || !std::isfinite(mz)) {
        return false;
    }
    // Coefficients of the cubic a0 + a1 x + a2 x^2 + a3 x^3; a22 and a33 serve its derivative. The
    // points (1,0), (0,1), (-1,0), (0,-1) give mz = 1, covXY = 0.25 and a0 = 0, so the root is 0,
    // the centre (0,0) and the radius 1.
    const double covXY = mxx * myy - mxy * mxy;
    const double varZ = mzz - mz * mz;
    const double a3 = 4.0 * mz;
    const double a2 = -3.0 * mz * mz - mzz;
    const double a1 = varZ * mz + 4.0 * covXY * mz - mxz * mxz - myz * myz;
    const double a0 = mxz * (mxz * myy - myz * mxy) + myz * (myz * mxx - mxz * mxy) - varZ * covXY;
    const double a22 = a2 + a2;
    const double a33 = a3 + a3 + a3;

    double xnew = 0.0;
    // A huge start value keeps the first pass from being taken for divergence.
    double ynew = 1e20;
    constexpr int kMaxIterations = 20;
    constexpr double kEpsilon = 1e-12;
    int iter = 0;
    for (; iter < kMaxIterations; ++iter) {
        const double yold = ynew;
        ynew = a0 + xnew * (a1 + xnew * (a2 + xnew * a3));
        // A growing value means the steps lead away from the root. With 0 as the root, the centre
        // formulas below reduce to the simpler Kasa fit.
        if (std::fabs(ynew) > std::fabs(yold)) {
            KST_LOG(1, "C445", "Newton-Taubin goes wrong direction: |ynew| > |yold|");
            xnew = 0.0;
            break;
        }
        const double dy = a1 + xnew * (a22 + xnew * a33);
        if (dy == 0.0) {
            break;
        }
        const double xold = xnew;
        xnew = xold - ynew / dy;
        // Equality is tested first because a root of exactly 0 would make the relative step 0 / 0.
        if (xnew == xold || std::fabs((xnew - xold) / xnew) < kEpsilon) {
            break;
        }
    }
    if (iter >= kMaxIterations) {
        KST_LOG(1, "C446", "Newton-Taubin will not converge");
        xnew = 0.0;
    }
    if (xnew < 0.0) {
        KST_LOG(1, "C447", "Newton-Taubin negative root:  x=%f", xnew);
        xnew = 0.0;
    }

    const double det = xnew * xnew - xnew * mz + covXY;
    // For collinear points det vanishes against the scale of the data (mz squared): there is no
    // centre to divide out.
    if (!(std::fabs(det) > 1e-12 * mz * mz)) {
        return false;
    }
    const double centreX = (mxz * (myy - xnew) - myz * mxy) / det / 2.0;
    const double centreY = (myz * (mxx - xnew) - mxz * mxy) / det / 2.0;
    // With the mean as origin, the mean squared distance of the points from the centre is the
    // centre's squared length plus mz.
    const double radius = std::sqrt(centreX * centreX + centreY * centreY + mz);
    if (!std::isfinite(centreX) || !std::isfinite(centreY) || !std::isfinite(radius)) {
        return false;
    }
    cx = centreX + meanX;
    cy = centreY + meanY;
    r = radius;
    return true;
}

namespace {

// Squared RMS distance of the points from their fitted circle; false when they have none.
bool SquaredFitError(const std::vector<double>& xs, const std::vector<double>& ys, double& out) {
    double cx, cy, r;
    const int n = static_cast<int>(xs.size());
    if (!FitCircle(n, xs.data(), ys.data(), cx, cy, r)) {
        // Collinear points: the circle degenerates into their line, and the error is the mean
        // squared distance from the best line (the smaller eigenvalue of their covariance).
        double mx = 0, my = 0;
        for (int i = 0; i < n; ++i) {
            mx += xs[static_cast<size_t>(i)];
            my += ys[static_cast<size_t>(i)];
        }
        mx /= n;
        my /= n;
        double sxx = 0, syy = 0, sxy = 0;
        for (int i = 0; i < n; ++i) {
            const double dx = xs[static_cast<size_t>(i)] - mx;
            const double dy = ys[static_cast<size_t>(i)] - my;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        sxx /= n;
        syy /= n;
        sxy /= n;
        if (!(sxx + syy > 0.0) || !std::isfinite(sxx + syy)) {
            return false;
        }
        const double half = (sxx - syy) / 2.0;
        const double smaller = (sxx + syy) / 2.0 - std::sqrt(half * half + sxy * sxy);
        // Rounding can push the eigenvalue of straight points just below 0; clamping keeps the
        // caller's square root real.
        out = smaller > 0.0 ? smaller : 0.0;
        return true;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = std::hypot(xs[static_cast<size_t>(i)] - cx, ys[static_cast<size_t>(i)] - cy) - r;
        sum += d * d;
    }
    out = sum / n;
    return true;
}

} // namespace

double CircleFitResidual(int n, int rows, const float* points) {
    // Rows hold n points and columns hold rows points, so both counts must reach the three that a
    // circle needs.
    if (n < 3 || rows < 3 || points == nullptr) {
        return -1.0;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    // Squared error of the count points first, first + step, ... of the grid.
    auto lineError = [&](size_t first, size_t step, int count, double& out) {
        xs.clear();
        ys.clear();
        for (int i = 0; i < count; ++i) {
            const size_t k = first + static_cast<size_t>(i) * step;
            xs.push_back(points[2 * k]);
            ys.push_back(points[2 * k + 1]);
        }
        return SquaredFitError(xs, ys, out);
    };
    // In a grid with n = 4 and rows = 3, row 2 starts at point 8 with step 1, and column 2 takes
    // points 2, 6 and 10.
    const size_t rowLength = static_cast<size_t>(n);
    double sum = 0.0;
    double e = 0.0;
    for (int row = 0; row < rows; ++row) {
        if (!lineError(static_cast<size_t>(row) * rowLength, 1, n, e)) {
            return -1.0;
        }
        sum += e;
    }
    for (int c = 0; c < n; ++c) {
        if (!lineError(static_cast<size_t>(c), rowLength, rows, e)) {
            return -1.0;
        }
        sum += e;
    }
    // Each row and each column weighs the same here, however many points it has.
    return std::sqrt(sum / (n + rows));
}

} // namespace kst
