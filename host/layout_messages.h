// What the entries that take a sparse payoff layout say of its faults,
// worded once.
#pragma once

// A stored entry that no column's run reaches (layout_fault::ungrouped_entries).
inline constexpr char layout_ungrouped_message[] =
    "The entries of each column must form one run of positions that starts at its A_cols_lookup value.";
