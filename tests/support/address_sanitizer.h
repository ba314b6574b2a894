// KESTROW_ADDRESS_SANITIZER is defined when the test program is built with the address sanitizer:
// GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KESTROW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROW_ADDRESS_SANITIZER 1
#endif
#endif
