#pragma once
// Marks a hand-over between threads that goes through Qt's event queue (a blocking queued call):
// Qt's locks are futexes ThreadSanitizer cannot see, so without these marks every access on
// either side of the call would look like a race. What one thread did before TsanHandOver(p) is
// seen by the other after TsanTakeOver(p). Nothing at all in builds without the tool.

#if defined(__SANITIZE_THREAD__)
#define VQS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VQS_THREAD_SANITIZER 1
#endif
#endif

#ifdef VQS_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
inline void TsanHandOver(const void* p) { __tsan_release(const_cast<void*>(p)); }
inline void TsanTakeOver(const void* p) { __tsan_acquire(const_cast<void*>(p)); }
#else
inline void TsanHandOver(const void*) {}
inline void TsanTakeOver(const void*) {}
#endif
