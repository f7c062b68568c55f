#pragma once

#include <cstdint>

// The registry roots as the 32-bit numbers callers hand around, so that no header
// needs <windows.h> (whose macros of the same names would clash with them).
namespace winplatform {

inline constexpr std::uint32_t RootCurrentUser = 0x80000001;  // HKEY_CURRENT_USER
inline constexpr std::uint32_t RootLocalMachine = 0x80000002; // HKEY_LOCAL_MACHINE

} // namespace winplatform
