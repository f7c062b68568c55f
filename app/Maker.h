#pragma once

// The maker's block of the splash and the About dialog, kept in one place.
namespace maker {
inline constexpr auto Company = "Molvar";
inline constexpr auto Street = "Street and number";
inline constexpr auto City = "Postcode and town";
inline constexpr auto Programmer = "Molvar development team";
inline constexpr auto Telephone = "telephone number";
inline constexpr auto Email = "e-mail address";
} // namespace maker
