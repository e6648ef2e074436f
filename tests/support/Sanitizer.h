#pragma once
// Whether this build runs under the address sanitizer, whichever compiler made it: its shadow
// memory reserves terabytes of address space, so neither an address-space limit nor valgrind can
// be used with it.

#if defined(__SANITIZE_ADDRESS__)
#define BRISVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRISVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace Sanitizer {
#ifdef BRISVANE_ADDRESS_SANITIZER
inline constexpr bool Address = true;
#else
inline constexpr bool Address = false;
#endif
} // namespace Sanitizer
