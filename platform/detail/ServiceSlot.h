#pragma once
// A process-wide replaceable service (clock, process info, ports). Every instance ever installed is
// kept alive until process exit, so a reference handed out earlier never dangles while another
// thread swaps the service.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat::detail {

template <class T>
class ServiceSlot {
public:
    explicit ServiceSlot(std::function<std::shared_ptr<T>()> makeDefault) : makeDefault_(std::move(makeDefault)) {}

    T& Get() {
        if (T* p = current_.load(std::memory_order_acquire)) return *p;
        std::lock_guard<std::mutex> lk(m_);
        if (!currentShared_) Install(nullptr);
        return *currentShared_;
    }

    std::shared_ptr<T> Current() {
        std::lock_guard<std::mutex> lk(m_);
        if (!currentShared_) Install(nullptr);
        return currentShared_;
    }

    // nullptr restores the default instance.
    void Set(std::shared_ptr<T> p) {
        std::lock_guard<std::mutex> lk(m_);
        Install(std::move(p));
    }

private:
    void Install(std::shared_ptr<T> p) {
        if (!p) {
            if (!default_) {
                default_ = makeDefault_();
                keep_.push_back(default_);
            }
            p = default_;
        } else {
            keep_.push_back(p);
        }
        currentShared_ = std::move(p);
        current_.store(currentShared_.get(), std::memory_order_release);
    }

    std::function<std::shared_ptr<T>()> makeDefault_;
    std::atomic<T*> current_{nullptr};
    std::mutex m_;
    std::shared_ptr<T> default_;
    std::shared_ptr<T> currentShared_;
    std::vector<std::shared_ptr<T>> keep_;
};

}  // namespace plat::detail
