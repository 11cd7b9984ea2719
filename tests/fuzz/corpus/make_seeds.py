#!/usr/bin/env python3
"""Writes the seed corpus of the payoff and sparse fuzzers.

Each seed is a byte stream in the format the fuzzer reads (fuzz_input.h):
below(limit) takes 4 bytes, big-endian, modulo limit; a byte is a byte; a
value is 1 byte of kind (below 96: a second byte over 16; 96 to 199: the
special value number kind - 96; 200 and up: 8 bytes of IEEE bits). Past the
end every read gives 0. The seeds are small, deliberate calls: valid ones
(the worked examples) and a few that fail one check each.

Run from anywhere: python3 tests/fuzz/corpus/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SPECIAL = {0.0: 0, 1.0: 2, 0.5: 4, 2.0: 5, 1e-300: 6, 1e300: 7, 'inf': 8, '-inf': 9, 'nan': 10,
           2147483648.0: 11, -2147483649.0: 12, 3.7: 13, -2.5: 14, 1e10: 15}


def u32(v):
    return struct.pack('>I', v)


def byte(b):
    return bytes([b])


def val(x):
    """A double: a multiple of 1/16 below 16, a special value, or raw bits."""
    if isinstance(x, str):
        return byte(96 + SPECIAL[x])
    if x >= 0 and x * 16 == int(x * 16) and x < 16:
        return byte(0) + byte(int(x * 16))
    if x in SPECIAL:
        return byte(96 + SPECIAL[x])
    return byte(200) + struct.pack('>d', x)


def layout_all_pairs(n, values, kind=0):
    """A symmetric layout storing every off-diagonal pair (kind 0), columns
    and rows in order; values in the order the generator visits the pairs."""
    out = byte(kind)
    it = iter(values)
    for j in range(n):
        for i in range(j + 1, n):
            out += u32(0) + val(next(it))
    for k in range(n - 1):  # column order: identity
        out += u32(0)
    for j in range(n):      # rows within each run (n - 1 entries): identity
        out += u32(0) * (n - 2)
    return out


def write(name, seeds):
    folder = os.path.join(HERE, name)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for label, data in seeds.items():
        with open(os.path.join(folder, label), 'wb') as f:
            f.write(data)


# The worked sparse matrix (0 1 2; 1 0 3; 2 3 0).
WORKED = layout_all_pairs(3, [1, 2, 3])

# fuzz_sparse_core: n, b, toll, max_iters, layout.
write('fuzz_sparse_core', {
    'vertex_n1': u32(0) + u32(0) + val(0) + u32(8 + 10),
    'worked_from_1': u32(2) + u32(0) + val(0.0625) + u32(8 + 100) + WORKED,
    'worked_from_2': u32(2) + u32(1) + val(0.0625) + u32(8 + 100) + WORKED,
    'worked_no_steps': u32(2) + u32(0) + val(0.0625) + u32(8 - 3) + WORKED,
    'nan_payoffs': u32(2) + u32(0) + val(0) + u32(8 + 20) + layout_all_pairs(3, ['nan', 1, '-inf']),
})

# fuzz_tavrin_sparse_entry: how, outputs, n, layout, corruption, column?,
# size, init_idx (+ fraction), toll, steps kind, max_iters, swaps.
def sparse_call(init=0, corrupt=b'\x00', column=0, outputs=4, toll=0.0625, layout=WORKED, n=3):
    return (byte(0) + byte(outputs) + u32(n - 1) + layout + corrupt + byte(column) + byte(0) +
            u32(init) + byte(0) + val(toll) + byte(0) + u32(5 + 100) + byte(0))

write('fuzz_tavrin_sparse_entry', {
    'worked_from_1': sparse_call(),
    'worked_from_2_column_rows': sparse_call(init=1, column=1, outputs=3),
    'lookup_inside_run': sparse_call(corrupt=byte(3) + u32(1) + u32(2)),   # lookup[1] = 1
    'row_out_of_range': sparse_call(corrupt=byte(1) + u32(0) + u32(4)),    # rows[0] = 3
    'seven_arguments': byte(31) + sparse_call()[1:-1] + byte(0) + byte(0),
})

# fuzz_payoff_core: N + 2, nS - 1, nM - 1, kind, sigma, [min_dist], then
# per match (scene, model) as below(count) + fraction byte, then DS, DM.
DS = [0, 1, 2, 0, 4, 0]      # upper triangles by column (kind & 1, & 2: symmetric)
DM = [0, 1.5, 2, 0, 3, 0]


def tri(values):
    return b''.join(val(v) for v in values)


def matches3():
    return b''.join(u32(k) + byte(0) + u32(k) + byte(0) for k in range(3))


write('fuzz_payoff_core', {
    'no_matches': u32(2) + u32(0) + u32(0),
    'three_matches': u32(5) + u32(2) + u32(2) + byte(3) + val(0.5) + matches3() + tri(DS) + tri(DM),
    'min_dist_filters': u32(5) + u32(2) + u32(2) + byte(7) + val(0.5) + val(1.5) + matches3() + tri(DS) + tri(DM),
    'conflicts_fractions': u32(6) + u32(1) + u32(2) + byte(3) + val(2.0) +
        u32(0) + byte(200) + u32(1) + byte(0) + u32(0) + byte(0) + u32(2) + byte(255) +
        u32(1) + byte(0) + u32(1) + byte(130) + u32(1) + byte(0) + u32(0) + byte(0) +
        tri([0, 'nan', 0]) + tri(DM),
})

# fuzz_pairloom_entry: how, outputs, N, (none, nS - 1), (none, nM - 1), D,
# matches, bad, DS, DM, sigma (cols - 1, value), min_dist, Sdescr, Mdescr, swaps.
def full(values):
    return b''.join(val(v) for v in values)


DS_FULL = [0, 1, 2, 1, 0, 4, 2, 4, 0]
DM_FULL = [0, 1.5, 2, 1.5, 0, 3, 2, 3, 0]


def pairloom_call(bad=b'\x00', descriptors=b'\x03' + full([0] * 6) + b'\x00', outputs=1, dims=2):
    return (byte(0) + byte(outputs) + u32(3) + byte(0) + u32(2) + byte(0) + u32(2) + u32(dims) +
            matches3() + bad + full(DS_FULL) + full(DM_FULL) + u32(0) + val(0.5) + u32(0) + val(0) +
            descriptors + byte(0))

write('fuzz_pairloom_entry', {
    'empty': b'\x00' * 16,
    'three_matches': pairloom_call(),
    'no_output': pairloom_call(outputs=0),
    'int32_descriptors': pairloom_call(descriptors=b'\x00' + b'\x00'),
    'nan_sample_number': pairloom_call(bad=byte(255) + u32(3) + val('nan')),
})


# fuzz_dense_core: n, toll, max_iters + 8, symmetric flag, A (upper
# triangle when symmetric, row by row), x.
def dense_core(n, toll, steps, A, x, symmetric=1):
    out = u32(n) + val(toll) + u32(steps + 8) + byte(symmetric)
    for v in A:
        out += val(v)
    for v in x:
        out += val(v)
    return out


write('fuzz_dense_core', {
    'swap_game': dense_core(2, 1e-6, 10, [0, 1, 0], [0.75, 0.25]),
    'lower_step': dense_core(3, 1e-6, 100, [1, 0, 0, 1, 0, 0], [0.375, 0.375, 0.25]),
    'not_symmetric': dense_core(2, 0, 1, [0, 0, 1, 0], [0.5, 0.5], symmetric=0),
    'no_positive_share': dense_core(2, 1e-6, 10, [0, 1, 0], [0, -1]),
    'infinite_payoff': dense_core(2, 1e-6, 10, ['inf', 'inf', 'inf'], [0.5, 0.5]),
})


# fuzz_tavrin_entry: how, outputs, n, A, x, toll, max_iters + 2, swaps.
def tavrin_call(n, A, x, toll, steps, outputs=3):
    out = byte(0) + byte(outputs) + u32(n)
    for v in list(A) + list(x):
        out += val(v)
    return out + val(toll) + u32(steps + 2) + byte(0)


write('fuzz_tavrin_entry', {
    'swap_game': tavrin_call(2, [0, 1, 1, 0], [0.75, 0.25], 1e-6, 10),
    'cap_reached': tavrin_call(2, [0, 1, 1, 0], [0.75, 0.25], 1e-6, 1),
    'no_step': tavrin_call(2, [0, 1, 1, 0], [3, -1], 1e-6, 0, outputs=0),
    'empty': tavrin_call(0, [], [], 0.0625, 10),
    'too_many_outputs': tavrin_call(2, [0, 1, 1, 0], [0.75, 0.25], 1e-6, 10, outputs=255),
})


# fuzz_pairloom_sparse_entry: how, outputs, N, (none, nS - 1), (none, nM - 1),
# matches, bad, DS, DM, sigma (cols - 1, value), min_dist (cols - 1, value),
# the count of optional arguments, each (empty below 32, value), threads
# (0: every core, 1 to 4), swaps.
def optional(*values):
    out = u32(len(values))
    for v in values:
        out += byte(0) if v is None else byte(64) + val(v)
    return out


def pairloom_sparse_call(extra=optional(), threads=1, outputs=4, bad=b'\x00'):
    return (byte(0) + byte(outputs) + u32(3) + byte(0) + u32(2) + byte(0) + u32(2) + matches3() + bad +
            full(DS_FULL) + full(DM_FULL) + u32(0) + val(0.5) + u32(0) + val(0) + extra + byte(threads) +
            byte(0))


write('fuzz_pairloom_sparse_entry', {
    'empty': b'\x00' * 16,
    'three_matches': pairloom_sparse_call(),
    'threshold_drops_one_pair': pairloom_sparse_call(optional(0.7), threads=2),
    'max_dist_cuts_two_pairs': pairloom_sparse_call(optional(None, 1.75), threads=4),
    'no_output_every_core': pairloom_sparse_call(optional(0, 'inf'), threads=0, outputs=0),
    'negative_threshold': pairloom_sparse_call(optional(-1.0)),
    'nan_sample_number': pairloom_sparse_call(bad=byte(255) + u32(3) + val('nan')),
})


# fuzz_dense_payoff_layout_entry: how, outputs, n, S (n*n values), threshold
# (64 and up: given, then its value), threads (0: every core, 1 to 4), swaps.
def dense_layout_call(S, n, threshold=None, threads=1, outputs=4):
    out = byte(0) + byte(outputs) + u32(n) + full(S)
    out += byte(0) if threshold is None else byte(64) + val(threshold)
    return out + byte(threads) + byte(0)


write('fuzz_dense_payoff_layout_entry', {
    'empty': b'\x00' * 8,
    'worked_example': dense_layout_call([0, 1, 2, 1, 0, 3, 2, 3, 0], 3, 1.0, threads=2),
    'no_threshold': dense_layout_call([0, 1, 2, 1, 0, 3, 2, 3, 0], 3, threads=0),
    'nan_and_inf': dense_layout_call(['nan', 1, 'inf', 0], 2, 0.5, threads=4),
    'nan_threshold': dense_layout_call([0, 1, 1, 0], 2, 'nan'),
})
