"""Two poses of one body in, the map and its figure out.

Reads the example's two meshes (examples/data: an animal-like body at rest
and posed, its tail and two legs bent, each pose triangulated on its own),
maps every vertex of the posed body to the body at rest by geodesic
consistency, prints what was found and the map's error against the truth,
and writes deformable_match.png in the current folder: the rest pose
coloured by its coordinates, the posed body coloured through the map. The
README's ten lines, with the data found from this file's place in the
source tree.

    /usr/bin/python3 python/examples/deformable_match.py
"""

import os

import matplotlib

matplotlib.use("Agg")   # no display needed

import numpy as np  # noqa: E402

import tavrin  # noqa: E402

data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "data")
scene = tavrin.read(os.path.join(data, "body_rest.off"))    # the scene: points and faces
model = tavrin.read(os.path.join(data, "body_posed.off"))   # the model: the same body, posed
result = tavrin.correspond(scene.points, scene.faces, model.points, model.faces)
print(result.message)                                       # what the status means here
fig = tavrin.plot(result, scene.points, scene.faces, model.points, model.faces)
fig.savefig("deformable_match.png")                         # colour transfer through the map

# The true match of every posed vertex is known.
truth = np.loadtxt(os.path.join(data, "body_truth.txt"), dtype=np.int64)
e = tavrin.map_error(scene.points, scene.faces, result.map, truth)
print(f"{len(result.matches)} sparse matches; dense map: mean error {e.mean():.4f}, "
      f"{100 * (e <= 0.1).mean():.1f}% of vertices within 0.1, {100 * (e <= 0.05).mean():.1f}% within 0.05")
