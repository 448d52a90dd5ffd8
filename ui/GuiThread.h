#pragma once
// Runs a call on the window thread: at once when the caller is on it, otherwise queued to it and
// waited for, so that a worker thread's message box is made where the windows live.
//
// Qt hands the call over through its own locks, which ThreadSanitizer does not see in a Qt built
// without it; in that build each hand-off is also announced to the sanitizer (the caller's work
// before the call happens before the call, and a waited-for call before the caller goes on).
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define RESISTRA_TSAN_HANDOFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RESISTRA_TSAN_HANDOFF 1
#endif
#endif

#ifdef RESISTRA_TSAN_HANDOFF
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace ui {

namespace detail {
inline void HandOff([[maybe_unused]] const void* token) {
#ifdef RESISTRA_TSAN_HANDOFF
    __tsan_release(const_cast<void*>(token));
#endif
}
inline void TakeOver([[maybe_unused]] const void* token) {
#ifdef RESISTRA_TSAN_HANDOFF
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// A call as Qt queues it. Qt moves it into the object it queues; that move is the last thing the
// calling thread does to it, so the hand-off is announced there, and the window thread takes it
// over before it runs the call.
template <class F>
class CHandedOff {
public:
    explicit CHandedOff(F f) : m_f(std::move(f)) {}
    CHandedOff(CHandedOff&& other) noexcept : m_f(std::move(other.m_f)) { HandOff(this); }
    CHandedOff(const CHandedOff& other) : m_f(other.m_f) { HandOff(this); }
    // Whichever thread drops Qt's object last deletes it after the call.
    ~CHandedOff() { TakeOver(this); }
    CHandedOff& operator=(const CHandedOff&) = delete;
    void operator()() {
        TakeOver(this);
        m_f();
        HandOff(this);
    }

private:
    F m_f;
};
}  // namespace detail

inline bool OnWindowThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

template <class F>
auto RunOnWindowThread(F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (OnWindowThread()) return f();
    char done = 0;  // on the waiting caller's stack: what the call did happens before the caller goes on
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), detail::CHandedOff([&] {
                                      f();
                                      detail::HandOff(&done);
                                  }),
                                  Qt::BlockingQueuedConnection);
        detail::TakeOver(&done);
    } else {
        R result{};
        QMetaObject::invokeMethod(QCoreApplication::instance(), detail::CHandedOff([&] {
                                      result = f();
                                      detail::HandOff(&done);
                                  }),
                                  Qt::BlockingQueuedConnection);
        detail::TakeOver(&done);
        return result;
    }
}

// Queues a call to the window thread without waiting.
template <class F>
void PostToWindowThread(F&& f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), detail::CHandedOff(std::forward<F>(f)),
                              Qt::QueuedConnection);
}

}  // namespace ui
