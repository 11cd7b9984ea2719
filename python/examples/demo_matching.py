"""Match a partial, moved, noisy copy of a surface to the whole, in Python.

Builds a scene (points sampled on a 3-D surface) and a model (a rigidly
moved, noisy copy of part of it), proposes candidate matches by nearest
neighbours of a simple descriptor (tavrin.candidates), adds outliers, and
selects consistent groups of matches with tavrin.pairloom and tavrin.groups
(dense_dynamics, one group after another). The same payoff also runs through the sparse path
(tavrin.csc_to_layout and tavrin.sparse_dynamics). Prints the precision and
recall of the selected matches against the truth, with timings, and writes
a PNG figure (matplotlib, Agg backend).

    /usr/bin/python3 python/examples/demo_matching.py [FIGURE.png]

The Octave version is examples/demo_matching.m.
"""

import sys
import time

import numpy as np

import tavrin


def pairwise_distances(a, b):
    squared = (a * a).sum(axis=1)[:, None] + (b * b).sum(axis=1)[None, :] - 2 * (a @ b.T)
    return np.sqrt(np.maximum(squared, 0))


def descriptor(points, D):
    """Per sample and radius: how much the neighbourhood bends away from a
    plane (the smallest share of its spread), and how far it extends across.
    Both are unchanged by a rigid motion and little by sampling."""
    radii = [0.15, 0.25, 0.35, 0.5]
    d = np.zeros((len(points), 2 * len(radii)))
    for i in range(len(points)):
        for r, radius in enumerate(radii):
            near = points[D[:, i] < radius]
            if len(near) < 4:
                continue
            centred = near - near.mean(axis=0)
            lam = np.sort(np.linalg.eigvalsh(centred.T @ centred / len(near)))
            d[i, 2 * r] = lam[0] / lam.sum() * 10
            d[i, 2 * r + 1] = np.sqrt(max(lam[2], 0)) / radius
    return d


def score(selected, is_true):
    hits = np.count_nonzero(is_true[selected])
    return hits / max(len(selected), 1), hits / max(np.count_nonzero(is_true), 1)


def make_problem(rng):
    nS = 400
    u, v = rng.uniform(-1, 1, (2, nS))
    scene = np.column_stack([u, v, 0.35 * np.sin(3 * u) * np.cos(2 * v)])
    part = np.flatnonzero(scene[:, 0] + 0.5 * scene[:, 1] < 0.4)  # the part the model sees
    part = part[rng.uniform(size=part.size) < 0.6]  # and only some of its samples
    Q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    if np.linalg.det(Q) < 0:
        Q[:, 0] = -Q[:, 0]
    shift = np.array([0.8, -0.3, 0.5])
    model = scene[part] @ Q.T + shift + 0.004 * rng.normal(size=(part.size, 3))
    return scene, model, part, Q, shift  # model sample m is scene sample part[m]


def main(figure_file="demo_matching.png", seed=7):
    rng = np.random.default_rng(seed)
    scene, model, truth, Q, shift = make_problem(rng)
    nS, nM = len(scene), len(model)

    # Candidate matches: nearest neighbours in descriptor space, plus outliers.
    DS = pairwise_distances(scene, scene)
    DM = pairwise_distances(model, model)
    matches, _ = tavrin.candidates(descriptor(scene, DS), descriptor(model, DM), k=2)
    outliers = np.column_stack([rng.integers(0, nS, 60), rng.integers(0, nM, 60)])
    matches = np.unique(np.vstack([matches, outliers]), axis=0)  # a match listed twice is one candidate
    is_true = truth[matches[:, 1]] == matches[:, 0]
    print(f"{nS} scene samples, {nM} model samples, {len(matches)} candidate matches "
          f"({np.count_nonzero(is_true)} true).")

    # The payoff and the dense path, one group after another.
    t = time.perf_counter()
    S = tavrin.pairloom(matches, DS, DM, sigma=400, min_dist=0.05)
    time_payoff = time.perf_counter() - t
    found = tavrin.groups(S, candidates=matches, max_groups=4)  # conflicting matches leave with each group
    groups, time_dense = [g.matches for g in found], found.time_solver
    selected = groups[0] if groups else np.zeros(0, int)
    precision, recall = score(selected, is_true)
    print(f"dense: {len(groups)} groups of sizes {[len(g) for g in groups]}; "
          f"the first: precision {precision:.3f}, recall {recall:.3f}")

    # The sparse path on the same payoff, from the best-supported match.
    t = time.perf_counter()
    layout = tavrin.csc_to_layout(S, 1e-6)
    time_layout = time.perf_counter() - t
    start = int(np.argmax(S.sum(axis=1)))
    t = time.perf_counter()
    sparse = tavrin.sparse_dynamics(layout, start, toll=1e-7, max_iters=10000)
    time_sparse = time.perf_counter() - t
    precision_sparse, recall_sparse = score(sparse.support, is_true)
    print(f"sparse: {layout.nnz} stored entries of {S.size}, {sparse.steps} steps, error {sparse.error:.2e}; "
          f"precision {precision_sparse:.3f}, recall {recall_sparse:.3f}")
    print(f"timings: pairloom {1e3 * time_payoff:.1f} ms, dense_dynamics (all groups) {1e3 * time_dense:.1f} ms, "
          f"layout {1e3 * time_layout:.1f} ms, sparse_dynamics {1e3 * time_sparse:.1f} ms")

    if figure_file:
        # For the picture only, the model is brought back to the scene's
        # orientation (the true motion undone) and set beside it.
        shown = (model - shift) @ Q + [2.6, 0, 0]
        draw(scene, shown, matches, selected, is_true, figure_file, precision, recall)
        print(f"figure: {figure_file}")
    return dict(precision=precision, recall=recall, precision_sparse=precision_sparse,
                recall_sparse=recall_sparse, groups=groups, selected=selected, matches=matches,
                is_true=is_true, selected_sparse=sparse.support)


def draw(scene, shown, matches, selected, is_true, figure_file, precision, recall):
    """Top view: the scene on the left, the model on the right, one line per selected match."""
    import matplotlib

    matplotlib.use("Agg")  # draws without a display
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(10, 5.6), dpi=100)
    for k in selected:
        s, m = scene[matches[k, 0]], shown[matches[k, 1]]
        ax.plot([s[0], m[0]], [s[1], m[1]], "-", color=(0.1, 0.65, 0.1) if is_true[k] else (0.9, 0.1, 0.1),
                linewidth=1)
    ax.plot(scene[:, 0], scene[:, 1], ".", color=(0.4, 0.4, 0.4), markersize=5)
    ax.plot(shown[:, 0], shown[:, 1], ".", color=(0.15, 0.3, 0.85), markersize=5)
    ax.set_aspect("equal")
    ax.set_xlim(-1.1, 3.7)
    ax.set_ylim(-1.2, 1.2)
    ax.set_title(f"{len(selected)} selected matches, precision {precision:.2f}, recall {recall:.2f} "
                 "(green correct, red wrong)", fontsize=11)
    ax.set_xlabel("scene (grey) | model, moved back and set beside it (blue)", fontsize=10)
    fig.savefig(figure_file)
    plt.close(fig)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo_matching.png")
