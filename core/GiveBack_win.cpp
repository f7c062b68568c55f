#include "core/GiveBack.h"

#include <malloc.h>

// The process heap gives back what it no longer uses on its own.
void memory::giveBack() {
    _heapmin();
}
