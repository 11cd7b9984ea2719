"""Two scans in, the pose and its figure out.

Reads the two example scans (examples/data: partial views of a bumpy
sphere, sampled on their own, the second moved), registers them from the
points alone, prints what was found and the pose's error against the
motion the scans were made with, and writes the figure to the file named
by its argument (default first_registration.png in the current folder).
The README's ten lines, with the data found from this file's place in the
source tree.

    PYTHONPATH=build/python /usr/bin/python3 python/examples/first_registration.py [figure.png]
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")   # no display needed
import numpy as np  # noqa: E402

import tavrin  # noqa: E402

data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "data")
P = tavrin.read(os.path.join(data, "scan_a.ply")).points   # the scene, (n, 3)
Q = tavrin.read(os.path.join(data, "scan_b.ply")).points   # the model: another scan, moved
result = tavrin.match(P, Q)                                 # keypoints, FPFH, candidates, pose
print(result.message)                                       # what the status means here
print(result.transformation)                                # 4x4: P ~ R @ Q + t
fig = tavrin.plot(result, P, Q)                             # needs matplotlib
fig.savefig(sys.argv[1] if len(sys.argv) > 1 else "first_registration.png")

# The scans were made with scan_b = motion @ scan_a, so the transformation should undo it.
E = result.transformation @ np.loadtxt(os.path.join(data, "motion.txt"))
angle = np.degrees(np.arccos(min(1.0, (np.trace(E[:3, :3]) - 1) / 2)))
print(f"rotation error {angle:.3f} degrees, translation error {np.linalg.norm(E[:3, 3]):.3g} "
      f"(the scans span about 2)")
