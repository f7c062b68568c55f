/*
 * Trims the heap through glibc, keeping 0 bytes spare at its top.
 */
#include "core/GiveBack.h"

#include <malloc.h>

void memory::giveBack() {
    malloc_trim(0);
}
