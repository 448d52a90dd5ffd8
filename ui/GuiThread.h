#pragma once
// Runs a call on the window thread: at once when the caller is on it, otherwise queued to it and
// waited for, so that a worker thread's message box is made where the windows live.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace ui {

inline bool OnWindowThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

template <class F>
auto RunOnWindowThread(F&& f) -> decltype(f()) {
    using R = decltype(f());
    if (OnWindowThread()) return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Queues a call to the window thread without waiting.
template <class F>
void PostToWindowThread(F&& f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace ui
