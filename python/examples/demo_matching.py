"""Match a partial, moved, noisy copy of a surface to the whole, in Python.

Builds a scene (points sampled on a 3-D surface) and a model (a rigidly
moved, noisy copy of part of it), proposes candidate matches by nearest
neighbours of a simple descriptor (tavrin.candidates), adds outliers and a
few duplicates, and lets tavrin.match choose the consistent matches and the
rigid motion: it derives its parameters from the sample spacing, extracts
groups of mutually consistent matches and completes the best group's pose
with the candidates that agree with it. The same runs through the sparse
layout. Prints the scale, the groups, the precision and recall of the
selected matches against the truth, the pose error and the timings, and
writes a PNG figure (matplotlib, Agg backend).

    /usr/bin/python3 python/examples/demo_matching.py [FIGURE.png]

The Octave version is examples/demo_matching.m.
"""

import sys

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


def pose_error(r, Q, shift):
    """How far the fitted pose lies from the true one: the model was made
    as ``Q @ scene + shift``, so ``scene = Q.T @ model - Q.T @ shift``."""
    if r.R is None:
        return np.inf, np.inf
    return np.linalg.norm(r.R - Q.T), np.linalg.norm(r.t + Q.T @ shift)


def main(figure_file="demo_matching.png", seed=7):
    rng = np.random.default_rng(seed)
    scene, model, truth, Q, shift = make_problem(rng)
    nS, nM = len(scene), len(model)

    # Candidate matches: nearest neighbours in descriptor space, plus
    # outliers, and the first ten listed twice.
    DS = tavrin.distances(scene)
    DM = tavrin.distances(model)
    matches = tavrin.candidates(descriptor(scene, DS), descriptor(model, DM), k=2)
    outliers = np.column_stack([rng.integers(0, nS, 60), rng.integers(0, nM, 60)])
    matches = np.vstack([matches, outliers, matches[:10]])
    is_true = truth[matches[:, 1]] == matches[:, 0]
    is_true[-10:] = False  # the second copies never count
    print(f"{nS} scene samples, {nM} model samples, {len(matches)} candidate matches "
          f"({np.count_nonzero(is_true)} true, some listed twice).")

    # The matching layer: its scale from the data, the groups and the pose.
    r = tavrin.match(scene, model, matches)
    precision, recall = score(r.selected, is_true)
    groups = [g.matches for g in r.groups]
    print(f"scale: spacing h = {r.params['spacing']:.4f}, sigma = 1/h^2 = {r.params['sigma']:.1f}, "
          f"min_dist = h; {r.duplicates} duplicates dropped")
    print(f"dense: {len(groups)} groups of sizes {[len(g) for g in groups]} "
          f"(true matches in each: {[int(np.count_nonzero(is_true[g])) for g in groups]})")
    rotation_error, translation_error = pose_error(r, Q, shift)
    print(f"dense: {r.status}; {len(r.selected)} selected, precision {precision:.3f}, recall {recall:.3f}; "
          f"pose error: rotation {rotation_error:.2g}, translation {translation_error:.2g}")
    rs = tavrin.match(scene, model, matches, layout="sparse")
    precision_sparse, recall_sparse = score(rs.selected, is_true)
    print(f"sparse: {rs.status}; {len(rs.selected)} selected, precision {precision_sparse:.3f}, "
          f"recall {recall_sparse:.3f}")
    print("timings: " + ", ".join(f"{stage} {1e3 * seconds:.1f} ms" for stage, seconds in r.timings.items()))

    if figure_file:
        draw(scene, model, matches, r, is_true, Q, shift, figure_file, precision, recall)
        print(f"figure: {figure_file}")
    return dict(precision=precision, recall=recall, precision_sparse=precision_sparse,
                recall_sparse=recall_sparse, groups=groups, selected=r.selected, matches=matches,
                is_true=is_true, selected_sparse=rs.selected, R=r.R, t=r.t, status=r.status,
                rotation_error=rotation_error, translation_error=translation_error)


def draw(scene, model, matches, r, is_true, Q, shift, figure_file, precision, recall):
    """Top views. Left: the scene, and the model brought back to the
    scene's orientation (the true motion undone) set beside it, one line
    per selected match. Right: the model moved by the fitted pose onto the
    scene."""
    import matplotlib

    matplotlib.use("Agg")  # draws without a display
    import matplotlib.pyplot as plt

    shown = (model - shift) @ Q + [2.6, 0, 0]
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 5), dpi=100, gridspec_kw={"width_ratios": [2, 1]})
    for k in r.selected:
        s, m = scene[matches[k, 0]], shown[matches[k, 1]]
        left.plot([s[0], m[0]], [s[1], m[1]], "-", color=(0.1, 0.65, 0.1) if is_true[k] else (0.9, 0.1, 0.1),
                  linewidth=1)
    left.plot(scene[:, 0], scene[:, 1], ".", color=(0.4, 0.4, 0.4), markersize=5)
    left.plot(shown[:, 0], shown[:, 1], ".", color=(0.15, 0.3, 0.85), markersize=5)
    left.set_aspect("equal")
    left.set_xlim(-1.1, 3.7)
    left.set_ylim(-1.2, 1.2)
    left.set_title(f"{len(r.selected)} selected matches, precision {precision:.2f}, recall {recall:.2f} "
                   "(green correct, red wrong)", fontsize=10)
    left.set_xlabel("scene (grey) | model, moved back and set beside it (blue)", fontsize=9)
    right.plot(scene[:, 0], scene[:, 1], ".", color=(0.4, 0.4, 0.4), markersize=5)
    if r.R is not None:
        moved = model @ r.R.T + r.t
        right.plot(moved[:, 0], moved[:, 1], ".", color=(0.15, 0.3, 0.85), markersize=4)
    right.set_aspect("equal")
    right.set_xlim(-1.1, 1.1)
    right.set_ylim(-1.2, 1.2)
    right.set_title(f"the model moved by the pose ({r.status})", fontsize=10)
    fig.tight_layout()
    fig.savefig(figure_file)
    plt.close(fig)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo_matching.png")
