// A core's fault codes in an entry's words, one row per fault: the entry
// fails with the row of the code it got, or goes on when no row names it
// (the code meaning none). The rows name their codes, so their order is
// free.
#pragma once

#include "host/entry.h"

struct host_fault_words {
    int code;
    const char* mnemonic;
    const char* message;
};

template <int count>
void host_fail_on(const host_entry& entry, int code, const host_fault_words (&rows)[count])
{
    for (const host_fault_words& row : rows)
        if (row.code == code) entry.fail(row.mnemonic, row.message);
}
