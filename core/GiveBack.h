#pragma once

namespace memory {
// Hands the free memory the allocator still holds back to the system, where it can:
// after many modules went, their memory is otherwise kept for good.
void giveBack();
} // namespace memory
