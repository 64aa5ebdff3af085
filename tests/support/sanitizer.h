#pragma once
// LUMIVANE_UNDER_ASAN is defined when this code is built with AddressSanitizer (clang or gcc), for
// tests that run the real program differently there (its leak check, valgrind not applicable).

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(LUMIVANE_UNDER_ASAN)
#define LUMIVANE_UNDER_ASAN 1
#endif
