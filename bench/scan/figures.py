"""The figures of one method on one problem, and their sums over a set of
problems."""

import numpy as np

FAIL_DEGREES = 5.0


def rotation_error(R, R_true):
    """Degrees between two rotations."""
    c = (np.trace(R @ R_true.T) - 1) / 2
    return float(np.degrees(np.arccos(np.clip(c, -1.0, 1.0))))


def score(answer, correct, exists, has_correct):
    """One method's figures on one problem. correct: per candidate, whether
    it is correct; exists: whether a correct pose exists (at least three
    correct candidates); has_correct: the model samples with a correct
    candidate. Without correct candidates any answer is a wrong answer."""
    answered = answer.status == "ok"
    sel = answer.selected if answered else np.zeros(0, dtype=np.int64)
    rot = rotation_error(answer.R, answer.R_true) if answered else np.nan
    return {
        "status": answer.status, "answered": answered, "exists": exists,
        "selected": len(sel), "correct_selected": int(correct[sel].sum()), "has_correct": has_correct,
        "rot_err": rot, "seconds": answer.seconds,
        "failure": (answered and rot > FAIL_DEGREES) or (not answered and exists),
    }


def summary(rows):
    """Precision and recall pooled over the problems; rotation errors over
    the answered ones; failures; the median time."""
    sel = sum(r["selected"] for r in rows)
    good = sum(r["correct_selected"] for r in rows)
    want = sum(r["has_correct"] for r in rows)
    rot = np.array([r["rot_err"] for r in rows if r["answered"]])
    return {
        "problems": len(rows), "answered": int(sum(r["answered"] for r in rows)),
        "refused": int(sum((not r["answered"]) and r["exists"] for r in rows)),
        "precision": good / sel if sel else np.nan, "recall": good / want if want else np.nan,
        "rot_median": float(np.median(rot)) if len(rot) else np.nan,
        "rot_max": float(rot.max()) if len(rot) else np.nan,
        "failures": int(sum(r["failure"] for r in rows)),
        "time_median": float(np.median([r["seconds"] for r in rows])) if rows else np.nan,
    }
