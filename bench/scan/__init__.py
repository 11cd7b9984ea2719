"""Helpers of bench/scan_bench.py: surfaces, partial views, descriptors and
candidates, the methods compared, and the figures."""
