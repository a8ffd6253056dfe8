// Weak references to objects of the public object model: an object that
// derives from COMWeakPtrSupport hands out a shared record that points back
// at it; holders keep the record, and the object clears its pointer when it
// is destroyed, so holders then see null.  The record lives as long as its
// last holder.  Used on the main thread only.
#pragma once

#include <memory>

namespace NorvCOMUtil {

class COMWeakPtrSupport;

namespace Private {

struct WeakPtrData {
    COMWeakPtrSupport* object = nullptr;  // null once the object is gone
};

}  // namespace Private

class COMWeakPtrSupport {
public:
    COMWeakPtrSupport() = default;
    // A copy is another object with no holders of its own.
    COMWeakPtrSupport(const COMWeakPtrSupport&) {}
    COMWeakPtrSupport& operator=(const COMWeakPtrSupport&) { return *this; }

    // The record, made on first request.
    std::shared_ptr<Private::WeakPtrData> get_weak_data() {
        if (!weak_data_) {
            weak_data_ = std::make_shared<Private::WeakPtrData>();
            weak_data_->object = this;
        }
        return weak_data_;
    }

protected:
    virtual ~COMWeakPtrSupport() { detach(); }

    // Clears the record's pointer and lets the record go.
    void detach() {
        if (weak_data_) {
            weak_data_->object = nullptr;
            weak_data_.reset();
        }
    }

private:
    std::shared_ptr<Private::WeakPtrData> weak_data_;
};

// The weak record of an object reached through any of its interfaces, or null
// when the object does not support weak references.
template <class Interface>
std::shared_ptr<Private::WeakPtrData> weak_data_of(Interface* object) {
    auto* support = dynamic_cast<COMWeakPtrSupport*>(object);
    return support ? support->get_weak_data() : nullptr;
}

}  // namespace NorvCOMUtil
