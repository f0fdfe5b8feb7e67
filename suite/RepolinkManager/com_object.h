#pragma once

#include <atomic>
#include <cstdint>

#include "include/zentrik/com.h"

namespace repolink {

// The reference count of an object implementing `Interface`: it starts
// with the one reference its creator hands out and deletes the object when
// the last is released. Derived classes answer QueryInterface.
template <typename Interface>
class com_object : public Interface {
public:
    uint32_t AddRef() override { return ++references_; }

    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    com_object() = default;
    virtual ~com_object() = default;

    // QueryInterface for an object that offers only `Interface` (as `iid`)
    // and IUnknown.
    HRESULT query_own(REFIID asked, REFIID iid, void** out) {
        if (!out)
            return E_POINTER;
        if (asked == iid || asked == IID_IUnknown) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<uint32_t> references_{1};
};

}  // namespace repolink
