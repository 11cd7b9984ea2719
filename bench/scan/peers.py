"""Open3D's registrations from given correspondences: RANSAC with the
edge-length and distance checkers, and Fast Global Registration."""

import time

import numpy as np
import open3d as o3d

reg = o3d.pipelines.registration
RANSAC_ITERATIONS, RANSAC_CONFIDENCE, EDGE_LENGTH = 100000, 0.999, 0.9
RANSAC_SETTINGS = (f"Open3D {o3d.__version__} registration_ransac_based_on_correspondence: max correspondence "
                   f"distance h, point-to-point without scaling, ransac_n 3, checkers EdgeLength({EDGE_LENGTH}) "
                   f"and Distance(h), criteria ({RANSAC_ITERATIONS}, {RANSAC_CONFIDENCE})")
FGR_SETTINGS = "registration_fgr_based_on_correspondence: maximum correspondence distance h, other options default"


class Answer:
    """status 'ok' or 'refused', R (3, 3), t (3,), selected (indices into
    the candidates), seconds."""

    def __init__(self, status, R, t, selected, seconds, message=""):
        self.status, self.R, self.t, self.selected, self.seconds, self.message = (
            status, R, t, selected, seconds, message)


def _clouds(P, Q):
    return (o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.asarray(Q, dtype=float))),
            o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.asarray(P, dtype=float))))


def selection_under(P, Q, matches, R, t, h):
    """The candidates within h under the pose, one per model sample (the
    closest): a peer's selection."""
    d = np.linalg.norm(P[matches[:, 0]] - (Q[matches[:, 1]] @ R.T + t), axis=1)
    inside = np.flatnonzero(d <= h)
    order = inside[np.lexsort((d[inside], matches[inside, 1]))]
    _, first = np.unique(matches[order, 1], return_index=True)
    return np.sort(order[first])


def _answer(T, P, Q, matches, h, seconds):
    R, t = np.asarray(T)[:3, :3].copy(), np.asarray(T)[:3, 3].copy()
    selected = selection_under(P, Q, matches, R, t, h)
    # A pose that gathers fewer than three candidates answers nothing.
    status = "ok" if len(selected) >= 3 else "refused"
    return Answer(status, R, t, selected, seconds)


def run_ransac(P, Q, matches, h, seed=0):
    """Open3D's RANSAC, its random draws seeded (its threads may still
    order them differently from run to run)."""
    o3d.utility.random.seed(seed)
    source, target = _clouds(P, Q)
    corres = o3d.utility.Vector2iVector(np.ascontiguousarray(matches[:, ::-1], dtype=np.int32))
    t0 = time.perf_counter()
    r = reg.registration_ransac_based_on_correspondence(
        source, target, corres, h, reg.TransformationEstimationPointToPoint(False), 3,
        [reg.CorrespondenceCheckerBasedOnEdgeLength(EDGE_LENGTH), reg.CorrespondenceCheckerBasedOnDistance(h)],
        reg.RANSACConvergenceCriteria(RANSAC_ITERATIONS, RANSAC_CONFIDENCE))
    return _answer(r.transformation, P, Q, matches, h, time.perf_counter() - t0)


def run_fgr(P, Q, matches, h):
    source, target = _clouds(P, Q)
    corres = o3d.utility.Vector2iVector(np.ascontiguousarray(matches[:, ::-1], dtype=np.int32))
    t0 = time.perf_counter()
    r = reg.registration_fgr_based_on_correspondence(
        source, target, corres, reg.FastGlobalRegistrationOption(maximum_correspondence_distance=h))
    return _answer(r.transformation, P, Q, matches, h, time.perf_counter() - t0)


STANDARD_SETTINGS = ("Open3D's standard pipeline on the keypoints: estimate_normals within 2 voxels (30 neighbours), "
                     "compute_fpfh_feature within 5 voxels (100), registration_ransac_based_on_feature_matching "
                     "(mutual filter, 1.5 voxels, ransac_n 3, EdgeLength(0.9) and Distance checkers, criteria "
                     "(100000, 0.999))")


def run_standard_pipeline(scene_keys, model_keys, voxel, seed=0):
    """Open3D's standard global registration from points alone, on the
    given keypoints (n, 3): its normals and FPFH, then RANSAC on feature
    matches with its checkers. (R, t, answered, seconds): the pose moves
    model keypoints onto scene keypoints; answered when it rests on at
    least three correspondences."""
    o3d.utility.random.seed(seed)
    t0 = time.perf_counter()
    clouds, features = [], []
    for keys in (model_keys, scene_keys):
        pc = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.asarray(keys, dtype=float)))
        pc.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=2 * voxel, max_nn=30))
        features.append(reg.compute_fpfh_feature(pc, o3d.geometry.KDTreeSearchParamHybrid(radius=5 * voxel,
                                                                                          max_nn=100)))
        clouds.append(pc)
    d = 1.5 * voxel
    r = reg.registration_ransac_based_on_feature_matching(
        clouds[0], clouds[1], features[0], features[1], True, d, reg.TransformationEstimationPointToPoint(False), 3,
        [reg.CorrespondenceCheckerBasedOnEdgeLength(EDGE_LENGTH), reg.CorrespondenceCheckerBasedOnDistance(d)],
        reg.RANSACConvergenceCriteria(RANSAC_ITERATIONS, RANSAC_CONFIDENCE))
    seconds = time.perf_counter() - t0
    T = np.asarray(r.transformation)
    return T[:3, :3].copy(), T[:3, 3].copy(), len(r.correspondence_set) >= 3, seconds


ICP_SETTINGS = ("then registration_icp on the whole scans as Open3D's tutorial refines: point-to-plane, max "
                "correspondence distance 0.4 voxel, the scene's normals within 2 voxels (30 neighbours)")


def run_icp(scene, model, R, t, voxel):
    """Open3D's standard refinement of a global pose (R, t) on the whole
    scans: point-to-plane ICP within 0.4 voxel. (R, t, seconds)."""
    t0 = time.perf_counter()
    target = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.asarray(scene, dtype=float)))
    source = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(np.asarray(model, dtype=float)))
    target.estimate_normals(o3d.geometry.KDTreeSearchParamHybrid(radius=2 * voxel, max_nn=30))
    T = np.eye(4)
    T[:3, :3], T[:3, 3] = R, t
    r = reg.registration_icp(source, target, 0.4 * voxel, T, reg.TransformationEstimationPointToPlane())
    seconds = time.perf_counter() - t0
    T = np.asarray(r.transformation)
    return T[:3, :3].copy(), T[:3, 3].copy(), seconds
