"""One method on one problem, in a process of its own, so its time and
peak memory are its own:

    /usr/bin/python3 -m deform.run_method METHOD PROBLEM.npz OUT.npz [name=value ...]

METHOD is tavrin (tavrin.correspond with its defaults, options name=value
passed on), fmaps (functional maps + ZoomOut over tavrin.signatures) or
nearest (the nearest-descriptor map). PROBLEM.npz holds VS, FS, VM, FM.
OUT.npz gets map (model vertex -> scene vertex), matches ((n, 2) scene,
model; empty where the method gives none), seconds (the call, from the
meshes to the map), peak (bytes of resident memory above the process's
level before the call: VmHWM - VmRSS) and status (tavrin's, else "";
"error: " and the message, with map all -1, where the method refuses
the meshes with a ValueError); for tavrin also face and weights, the
point of each model vertex on a scene triangle (map_face, map_weights).
"""

import sys
import time
import warnings

import numpy as np

from . import baselines


def rss(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def reset_peak():
    """Start VmHWM again from the current resident size (Linux)."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def value_of(text):
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return text


# tavrin.correspond's descriptor settings by default (deform/correspond.h):
# the baselines get the very same eigenpairs and signatures.
SETTINGS = {"kind": "wks", "eigenpairs": 50, "scales": 100}


def spectra(tavrin, VS, FS, VM, FM, eigenpairs):
    """Both meshes' signatures with tavrin's settings; where ZoomOut needs
    more eigenpairs than those, the eigenbasis from a second call."""
    opts = SETTINGS
    out = []
    for V, F in ((VS, FS), (VM, FM)):
        s = baselines.Spectrum(tavrin.signatures(V, F, **opts))
        if eigenpairs and s.vectors.shape[1] < eigenpairs:
            more = baselines.Spectrum(tavrin.signatures(V, F, **dict(opts, eigenpairs=eigenpairs)))
            s.values, s.vectors = more.values, more.vectors
        out.append(s)
    return out


# tavrin's points on faces beside its vertex map (face, barycentric weights).
POINTS = {}


def run(method, VS, FS, VM, FM, options):
    import tavrin
    empty = np.zeros((0, 2), np.int64)
    if method == "tavrin":
        with warnings.catch_warnings():  # a weak answer's warning: its status is kept
            warnings.simplefilter("ignore", tavrin.TavrinWarning)
            r = tavrin.correspond(VS, FS, VM, FM, **options)
        POINTS["face"], POINTS["weights"] = np.asarray(r.map_face), np.asarray(r.map_weights)
        return np.asarray(r.map), np.asarray(r.matches).reshape(-1, 2), str(r.status)
    if method == "fmaps":
        o = {k: options[k] for k in ("k0", "K", "step", "alpha") if k in options}
        S, M = spectra(tavrin, VS, FS, VM, FM, o.get("K", baselines.K))
        return baselines.fmaps_zoomout(S, M, **o), empty, ""
    if method == "nearest":
        S, M = spectra(tavrin, VS, FS, VM, FM, 0)
        T, matches = baselines.nearest_descriptor(S, M)
        return T, matches, ""
    raise SystemExit(f"run_method: unknown method {method}")


def main(argv):
    method, src, dst = argv[:3]
    options = dict((kv.split("=", 1)[0], value_of(kv.split("=", 1)[1])) for kv in argv[3:])
    p = np.load(src)
    VS, FS, VM, FM = p["VS"], p["FS"], p["VM"], p["FM"]
    import tavrin  # noqa: F401  (imported before the baseline level is read)
    reset_peak()
    base = rss("VmRSS")
    t = time.perf_counter()
    try:
        T, matches, status = run(method, VS, FS, VM, FM, options)
    except ValueError as e:  # a mesh the method refuses: no map
        T, matches, status = -np.ones(len(VM), np.int64), np.zeros((0, 2), np.int64), f"error: {e}"
    seconds = time.perf_counter() - t
    peak = max(rss("VmHWM") - base, 0)
    np.savez(dst, map=np.asarray(T, np.int64), matches=np.asarray(matches, np.int64),
             seconds=seconds, peak=peak, status=status, **POINTS)


if __name__ == "__main__":
    main(sys.argv[1:])
