"""The Python demo runs, selects the true matches, finds the pose and
writes its figure."""

import importlib.util
from pathlib import Path

DEMO = Path(__file__).resolve().parents[1] / "examples" / "demo_matching.py"


def test_demo_selects_true_matches_and_writes_png(tmp_path, capsys):
    spec = importlib.util.spec_from_file_location("demo_matching", DEMO)
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    figure = tmp_path / "demo.png"
    result = demo.main(str(figure))
    assert result["precision"] >= 0.9 and result["recall"] >= 0.8
    assert result["precision_sparse"] >= 0.9 and result["recall_sparse"] >= 0.8
    assert result["status"] == "ok" and result["rotation_error"] < 0.01 and result["translation_error"] < 0.01
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and figure.stat().st_size > 10000
    printed = capsys.readouterr().out
    assert "candidate matches" in printed and f"figure: {figure}" in printed
    assert "scale: spacing h = " in printed and "pose error: rotation" in printed
