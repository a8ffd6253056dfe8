/*
 * Keeps one request record for the process: asking for a topic overwrites the last request, stamps
 * it with the calling thread's id and raises a counter. The getters return copies taken under the
 * same mutex.
 */
#include "shell/city/help_service.h"

#include "platform/win32/threading.h"

namespace NorvShell {

std::shared_ptr<CHelpSvc> CHelpSvc::Instance() {
    static std::mutex m;
    // Weak, so the service goes with its last holder, and a later call makes a new one whose
    // counts start at zero.
    static std::weak_ptr<CHelpSvc> instance;
    std::lock_guard lock(m);
    std::shared_ptr<CHelpSvc> s = instance.lock();
    if (!s) {
        s = std::make_shared<CHelpSvc>();
        instance = s;
    }
    return s;
}

void CHelpSvc::ShowChmTopic(const std::u16string& city, std::uint32_t file,
                            const std::u16string& topic) {
    std::lock_guard lock(mutex_);
    last_ = topic_request{city, file, topic, GetCurrentThreadId()};
    ++topics_;
}

void CHelpSvc::HoldLastWindow() {
    std::lock_guard lock(mutex_);
    ++holds_;
}

CHelpSvc::topic_request CHelpSvc::LastTopic() const {
    std::lock_guard lock(mutex_);
    return last_;
}

int CHelpSvc::TopicCount() const {
    std::lock_guard lock(mutex_);
    return topics_;
}

int CHelpSvc::HoldCount() const {
    std::lock_guard lock(mutex_);
    return holds_;
}

}  // namespace NorvShell
