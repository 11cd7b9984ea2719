// Least-squares rigid poses (see match/pose.h).
#include "match/pose.h"

#include <cmath>

#include "common/point_distance.h"

namespace {

// The model samples lie on a line when the second moment about their
// mean across it is at most this share of the moment along it: a spread
// across of a millionth of the spread along, well above what rounding of
// the coordinates and the eigenvalue sweeps (about 1e-16 of the largest)
// leave across an exact line, and scale-free.
constexpr double collinear_share = 1e-12;

// Eigenvalues (diagonal of A on return) and eigenvectors (columns of V) of
// the symmetric n-by-n matrix A (row-major), by cyclic Jacobi rotations.
void symmetric_eigen(double* A, double* V, int n)
{
    // V starts as the identity and takes every rotation applied to A, so its columns stay
    // orthonormal and column k ends as the eigenvector of diagonal entry k.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) V[i * n + j] = i == j ? 1.0 : 0.0;
    // The cap bounds the work. The usual way out is the test below, and after 60 sweeps the result
    // stands as far as it has come.
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0;
        double norm = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double a = A[i * n + j] * A[i * n + j];
                norm += a;
                if (i != j) off += a;
            }
        }
        // Both sums are of squares, so 1e-32 means off-diagonal entries about 1e-16 of the
        // matrix's size. Written as a negation, the test also returns for an all-zero matrix,
        // leaving V the identity.
        if (!(off > 1e-32 * norm)) return;
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = A[p * n + q];
                // A zero entry needs no rotation, and theta below would divide by it.
                if (apq == 0.0) continue;
                const double theta = (A[q * n + q] - A[p * n + p]) / (2.0 * apq);
                // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the turn within 45
                // degrees. With diagonal entries 2 and 2 and apq = 1, theta is 0, t is 1, c and s
                // are 0.707, and the diagonal becomes 1 and 3.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = A[k * n + p];
                    const double akq = A[k * n + q];
                    A[k * n + p] = c * akp - s * akq;
                    A[k * n + q] = s * akp + c * akq;
                }
                // The rows are turned after the columns and read what that loop wrote. Both are
                // needed for a similarity transform, which keeps A symmetric and its eigenvalues
                // unchanged.
                for (int k = 0; k < n; ++k) {
                    const double apk = A[p * n + k];
                    const double aqk = A[q * n + k];
                    A[p * n + k] = c * apk - s * aqk;
                    A[q * n + k] = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = V[k * n + p];
                    const double vkq = V[k * n + q];
                    V[k * n + p] = c * vkp - s * vkq;
                    V[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }
}

}  // namespace

bool fit_rigid_pose(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, int d,
                    const std::int64_t* scene, const std::int64_t* model, std::int64_t count,
                    rigid_pose* pose)
{
    if ((d != 2 && d != 3) || count < (d == 3 ? 3 : 2)) return false;
    // Offsets from the first pair, their means, and the largest centred
    // offset of each side: the sums below run on centred coordinates
    // scaled to at most 1, so that no product overflows or underflows.
    double p0[3], q0[3], pm[3] = {0, 0, 0}, qm[3] = {0, 0, 0};
    for (int k = 0; k < d; ++k) {
        p0[k] = P[scene[0] + k * nS];
        q0[k] = Q[model[0] + k * nM];
    }
    for (std::int64_t i = 0; i < count; ++i) {
        for (int k = 0; k < d; ++k) {
            pm[k] += P[scene[i] + k * nS] - p0[k];
            qm[k] += Q[model[i] + k * nM] - q0[k];
        }
    }
    const double n = static_cast<double>(count);
    for (int k = 0; k < d; ++k) {
        pm[k] /= n;
        qm[k] /= n;
    }
    double pc = 0.0, qc = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        for (int k = 0; k < d; ++k) {
            const double a = std::fabs(Q[model[i] + k * nM] - q0[k] - qm[k]);
            const double b = std::fabs(P[scene[i] + k * nS] - p0[k] - pm[k]);
            if (a > qc) qc = a;
            if (b > pc) pc = b;
        }
    }
    if (!(qc > 0.0) || !std::isfinite(qc) || !std::isfinite(pc)) return false;
    if (!(pc > 0.0)) pc = 1.0;
    // H[r][c] = sum of a_r b_c (a: model, b: scene); C = sum of a a'.
    double H[9] = {0}, C[9] = {0};
    for (std::int64_t i = 0; i < count; ++i) {
        double a[3], b[3];
        for (int k = 0; k < d; ++k) {
            a[k] = (Q[model[i] + k * nM] - q0[k] - qm[k]) / qc;
            b[k] = (P[scene[i] + k * nS] - p0[k] - pm[k]) / pc;
        }
        for (int r = 0; r < d; ++r) {
            for (int c = 0; c < d; ++c) {
                H[r * 3 + c] += a[r] * b[c];
                C[r * 3 + c] += a[r] * a[c];
            }
        }
    }
    rigid_pose fitted;
    fitted.d = d;
    if (d == 2) {
        const double cross = H[0 * 3 + 1] - H[1 * 3 + 0];
        const double dot = H[0 * 3 + 0] + H[1 * 3 + 1];
        const double angle = std::atan2(cross, dot);
        const double c = std::cos(angle), s = std::sin(angle);
        fitted.R[0] = c;
        fitted.R[1] = s;
        fitted.R[2] = -s;
        fitted.R[3] = c;
    } else {
        // The model samples must span more than a line (a plane
        // determines the rotation).
        double Cs[9], W[9];
        for (int k = 0; k < 9; ++k) Cs[k] = C[k];
        symmetric_eigen(Cs, W, 3);
        double e[3] = {Cs[0], Cs[4], Cs[8]};
        double top = e[0] > e[1] ? e[0] : e[1];
        top = top > e[2] ? top : e[2];
        int above = 0;
        for (double v : e)
            if (v > collinear_share * top) ++above;
        if (above < 2) return false;
        const double Sxx = H[0], Sxy = H[1], Sxz = H[2], Syx = H[3], Syy = H[4], Syz = H[5], Szx = H[6],
                     Szy = H[7], Szz = H[8];
        double N[16] = {Sxx + Syy + Szz, Syz - Szy,        Szx - Sxz,        Sxy - Syx,
                        Syz - Szy,       Sxx - Syy - Szz,  Sxy + Syx,        Szx + Sxz,
                        Szx - Sxz,       Sxy + Syx,        -Sxx + Syy - Szz, Syz + Szy,
                        Sxy - Syx,       Szx + Sxz,        Syz + Szy,        -Sxx - Syy + Szz};
        double V[16];
        symmetric_eigen(N, V, 4);
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (N[k * 4 + k] > N[best * 4 + best]) best = k;
        double w = V[0 * 4 + best], x = V[1 * 4 + best], y = V[2 * 4 + best], z = V[3 * 4 + best];
        const double norm = std::sqrt(w * w + x * x + y * y + z * z);
        w /= norm;
        x /= norm;
        y /= norm;
        z /= norm;
        // Column-major R[r + 3c].
        fitted.R[0] = w * w + x * x - y * y - z * z;
        fitted.R[1] = 2.0 * (x * y + w * z);
        fitted.R[2] = 2.0 * (x * z - w * y);
        fitted.R[3] = 2.0 * (x * y - w * z);
        fitted.R[4] = w * w - x * x + y * y - z * z;
        fitted.R[5] = 2.0 * (y * z + w * x);
        fitted.R[6] = 2.0 * (x * z + w * y);
        fitted.R[7] = 2.0 * (y * z - w * x);
        fitted.R[8] = w * w - x * x - y * y + z * z;
    }
    // t = mean(p) - R mean(q), with the means as first pair plus offset.
    for (int r = 0; r < d; ++r) {
        double rq0 = 0.0, rqm = 0.0;
        for (int c = 0; c < d; ++c) {
            rq0 += fitted.R[r + c * d] * q0[c];
            rqm += fitted.R[r + c * d] * qm[c];
        }
        fitted.t[r] = (p0[r] - rq0) + (pm[r] - rqm);
    }
    *pose = fitted;
    return true;
}

// Writes d contiguous coordinates. moved must not overlap q, since moved[0] is stored before q[0]
// is read again for the next row.
void move_point(const rigid_pose& pose, const double* q, std::int64_t stride, double* moved)
{
    const int d = pose.d;
    for (int r = 0; r < d; ++r) {
        double s = 0.0;
        for (int c = 0; c < d; ++c) s += pose.R[r + c * d] * q[c * stride];
        moved[r] = s + pose.t[r];
    }
}

double pose_residual(const rigid_pose& pose, const double* P, std::int64_t nS, const double* Q,
                     std::int64_t nM, std::int64_t s, std::int64_t m)
{
    double moved[3];
    move_point(pose, Q + m, nM, moved);
    return point_distance(moved, 1, P + s, static_cast<std::ptrdiff_t>(nS), pose.d);
}

double rotation_angle_between(const rigid_pose& a, const rigid_pose& b)
{
    const int d = a.d;
    double trace = 0.0;
    // The trace of a'b is the sum of the products of equal entries, so the matrix product is never
    // formed. Both poses must have the same dimension.
    for (int r = 0; r < d; ++r)
        for (int c = 0; c < d; ++c) trace += a.R[c + r * d] * b.R[c + r * d];
    // A rotation's trace is 1 + 2 cos in 3-D and 2 cos in 2-D. A quarter turn in 3-D has trace 1,
    // hence cosine 0.
    double cosine = d == 3 ? (trace - 1.0) / 2.0 : trace / 2.0;
    // Rounding can push the cosine of equal rotations just past 1, where acos would return NaN.
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    return std::acos(cosine);
}
