"""The methods tavrin is measured beside, over the same eigenpairs and
descriptors (tavrin.signatures of each mesh).

- Functional maps (Ovsjanikov et al., "Functional maps: a flexible
  representation of maps between shapes", 2012): the k-by-k matrix C
  taking a scene function's coefficients in the scene's eigenbasis to
  its pull-back's on the model, by least squares with descriptor
  preservation (C A_S = A_M, A the descriptors' coefficients) and
  commutativity with the Laplacians (C Lambda_S = Lambda_M C, a penalty
  weighted by alpha); the point map then takes each model vertex to the
  scene vertex whose embedding carried by C is nearest (C Phi_S against Phi_M).
- ZoomOut (Melzi et al., "ZoomOut: spectral upsampling for efficient
  shape correspondence", 2019): from that C of size k0, for k = k0 .. K
  in steps of `step`, the point map from C_k as above, then C_{k+1} =
  Phi_M^+ Pi Phi_S over the first k+1 eigenpairs; the map of C_K is the
  answer.
- The nearest-descriptor map: each model vertex to the scene vertex of
  the nearest descriptor; its sparse matches are the mutual nearest
  pairs.

Eigenvalues are taken times the mesh's area (mass sum), so both shapes'
spectra are on one scale whatever their units; the eigenvectors are
mass-orthonormal (Phi^T M Phi = I), so Phi^+ = Phi^T M.
"""

import numpy as np
from scipy.spatial import cKDTree

ALPHA = 0.1
K0 = 10
K = 100
STEP = 1


class Spectrum:
    """A mesh's eigenpairs and descriptors as tavrin.signatures gives them."""

    def __init__(self, sig):
        self.mass = np.asarray(sig.mass, float)
        self.values = np.asarray(sig.values, float) * self.mass.sum()
        self.vectors = np.asarray(sig.vectors, float)
        self.descriptors = np.asarray(sig.descriptors, float)

    def coefficients(self, k, functions):
        """Phi_k^+ f for the columns f of functions."""
        return self.vectors[:, :k].T @ (self.mass[:, None] * functions)


def nearest(target, queries, workers=-1):
    """The row of target nearest each row of queries (cKDTree)."""
    return cKDTree(target).query(queries, workers=workers)[1]


def point_map(S, M, C):
    """Model vertex -> scene vertex from a functional map C (k_M x k_S):
    the scene vertex q whose image C Phi_S(q) is nearest Phi_M(p), as
    both papers recover the point map (Pi Phi_S C^T ~ Phi_M)."""
    kM, kS = C.shape
    return nearest(S.vectors[:, :kS] @ C.T, M.vectors[:, :kM])


def functional_map(S, M, k, alpha=ALPHA):
    """The least-squares C (k x k), one row at a time in closed form:
    c_r (A_S A_S^T + w diag((lS - lM_r)^2)) = A_M[r] A_S^T, with the
    penalty weight w = alpha |A_S|^2 / |lS|^2 (alpha free of units)."""
    A_S = S.coefficients(k, S.descriptors)
    A_M = M.coefficients(k, M.descriptors)
    lS, lM = S.values[:k], M.values[:k]
    w = alpha * np.sum(A_S * A_S) / np.sum(lS * lS)
    G = A_S @ A_S.T
    rhs = A_M @ A_S.T
    C = np.empty((k, k))
    for r in range(k):
        C[r] = np.linalg.solve(G + w * np.diag((lS - lM[r]) ** 2), rhs[r])
    return C


def zoomout(S, M, C, K=K, step=STEP):
    """Spectral upsampling of C to size K; returns (map, C_K)."""
    k = C.shape[0]
    while True:
        T = point_map(S, M, C)
        if k >= K:
            return T, C
        k = min(K, k + step)
        C = M.vectors[:, :k].T @ (M.mass[:, None] * S.vectors[T, :k])


def fmaps_zoomout(S, M, k0=K0, K=K, step=STEP, alpha=ALPHA):
    return zoomout(S, M, functional_map(S, M, k0, alpha), K, step)[0]


def nearest_descriptor(S, M):
    """(map, sparse (n, 2) as (scene, model)): the nearest scene
    descriptor of each model vertex; mutual nearest pairs as matches."""
    T = nearest(S.descriptors, M.descriptors)
    back = nearest(M.descriptors, S.descriptors)
    model = np.flatnonzero(back[T] == np.arange(len(T)))
    return T, np.column_stack([T[model], model])
