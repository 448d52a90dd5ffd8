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
    explicit ServiceSlot(std::function<std::shared_ptr<T>()> makeDefault) : m_makeDefault(std::move(makeDefault)) {}

    T& Get() {
        if (T* p = m_current.load(std::memory_order_acquire)) return *p;
        std::lock_guard<std::mutex> lk(m_);
        if (!m_currentShared) Install(nullptr);
        return *m_currentShared;
    }

    std::shared_ptr<T> Current() {
        std::lock_guard<std::mutex> lk(m_);
        if (!m_currentShared) Install(nullptr);
        return m_currentShared;
    }

    // nullptr restores the default instance.
    void Set(std::shared_ptr<T> p) {
        std::lock_guard<std::mutex> lk(m_);
        Install(std::move(p));
    }

private:
    void Install(std::shared_ptr<T> p) {
        if (!p) {
            if (!m_default) {
                m_default = m_makeDefault();
                m_keep.push_back(m_default);
            }
            p = m_default;
        } else {
            m_keep.push_back(p);
        }
        m_currentShared = std::move(p);
        m_current.store(m_currentShared.get(), std::memory_order_release);
    }

    std::function<std::shared_ptr<T>()> m_makeDefault;
    std::atomic<T*> m_current{nullptr};
    std::mutex m_;
    std::shared_ptr<T> m_default;
    std::shared_ptr<T> m_currentShared;
    std::vector<std::shared_ptr<T>> m_keep;
};

}  // namespace plat::detail
