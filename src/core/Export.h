#pragma once
// The library is built with hidden symbols (-fvisibility=hidden); what hosts may
// call carries ZEZE_EXPORT. scripts/mark-exports keeps the installed headers marked.
#if defined(__GNUC__) || defined(__clang__)
#define ZEZE_EXPORT __attribute__((visibility("default")))
#else
#define ZEZE_EXPORT
#endif
