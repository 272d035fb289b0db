// Tells the thread checker of a hand-over it cannot see for itself: a value passed to another
// thread through a queue whose lock lives in a library built without the checker (Qt's event
// queue). Without the thread checker these compile to nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define PAVONA_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PAVONA_THREAD_CHECKER 1
#endif
#endif

#ifdef PAVONA_THREAD_CHECKER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace pavona {

// Called by the sending thread once it has finished with `box`, before the queue takes it.
inline void HandOverSent([[maybe_unused]] void* box) {
#ifdef PAVONA_THREAD_CHECKER
    __tsan_release(box);
#endif
}

// Called by the receiving thread before it touches `box`.
inline void HandOverTaken([[maybe_unused]] void* box) {
#ifdef PAVONA_THREAD_CHECKER
    __tsan_acquire(box);
#endif
}

} // namespace pavona
