#pragma once

// Pieces every connector needs, for connector authors: the
// gateway-support interface as a part of the connector object, and a
// guard that keeps exceptions inside the module.

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repolink.h"  // beside this header

namespace zentrik {

// An interface of a connector of class `Owner` as a member of it: the part
// shares the owner's reference count and identity. The parts below build on
// it.
template <typename Interface, typename Owner>
class owner_part : public Interface {
public:
    explicit owner_part(Owner& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void** out) override { return owner_.QueryInterface(iid, out); }
    uint32_t AddRef() override { return owner_.AddRef(); }
    uint32_t Release() override { return owner_.Release(); }

protected:
    Owner& owner_;
};

// IRepolinkGwySupport as a member of a connector of class `Owner`: every
// entry goes to the owner's function of the same name, and the part shares
// the owner's reference count and identity. The owner's QueryInterface
// hands out the part for IID_IRepolinkGwySupport.
//   class my_connector : public IRepolinkConnector {
//       ...
//       zentrik::gwy_support_part<my_connector> support_{*this};
//   };
template <typename Owner>
class gwy_support_part : public owner_part<IRepolinkGwySupport, Owner> {
public:
    using owner_part<IRepolinkGwySupport, Owner>::owner_part;
    HRESULT GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties) override {
        return this->owner_.GetProperties(server, ref, properties);
    }
    HRESULT SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id) override {
        return this->owner_.SelectDocItem(server, ref, internal_id);
    }
    HRESULT DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title, BSTR ref,
                             int32_t flags, BSTR* stored_id) override {
        return this->owner_.DocUpload2Server(save_mode, file, server, folder, title, ref, flags, stored_id);
    }
    HRESULT DocOpen(BSTR internal_id, int32_t open_mode) override {
        return this->owner_.DocOpen(internal_id, open_mode);
    }
};

// IRepolinkCancel as a member of a connector of class `Owner`, as
// gwy_support_part: CancelRequests goes to the owner's function of that
// name; QueryInterface hands out the part for IID_IRepolinkCancel.
template <typename Owner>
class cancel_part : public owner_part<IRepolinkCancel, Owner> {
public:
    using owner_part<IRepolinkCancel, Owner>::owner_part;
    HRESULT CancelRequests() override { return this->owner_.CancelRequests(); }
};

// Runs `body` (returning an HRESULT) so that no exception crosses into a
// caller built elsewhere: std::bad_alloc becomes E_OUTOFMEMORY, any other
// exception E_FAIL, after `report(text)` has been told what it was.
template <typename Body, typename Report>
HRESULT guarded_call(Body&& body, Report&& report) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        report(e.what());
        return E_FAIL;
    } catch (...) {
        report("unknown exception");
        return E_FAIL;
    }
}

// Hands `text` out through an out-parameter as a new BSTR: S_OK, or
// E_OUTOFMEMORY with *out nullptr.
inline HRESULT put_bstr(std::u16string_view text, BSTR* out) {
    *out = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Hands `pairs` out as a new array of (key, value) pairs with lower bound
// 0, as GetProperties gives them. The array is built whole before *out is
// set, so a caller never gets half of it.
inline HRESULT put_pairs(const std::vector<std::pair<std::u16string, std::u16string>>& pairs, SAFEARRAY** out) {
    safearray array(SafeArrayCreateVector(0, static_cast<uint32_t>(pairs.size())));
    if (!array)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (HRESULT hr = SafeArrayPutElement(array.get(), static_cast<int32_t>(i), pairs[i].first.c_str(),
                                             pairs[i].second.c_str());
            FAILED(hr))
            return hr;
    }
    *out = array.detach();
    return S_OK;
}

// IRepolinkFailureReason as a member of a connector of class `Owner`,
// holding the reason of the owner's latest failed call. The owner sets it
// (forget() when a call starts, remember() when it fails) and hands the
// part out for IID_IRepolinkFailureReason.
template <typename Owner>
class failure_reason_part : public owner_part<IRepolinkFailureReason, Owner> {
public:
    using owner_part<IRepolinkFailureReason, Owner>::owner_part;
    HRESULT GetFailureReason(BSTR* reason) override {
        if (!reason)
            return E_POINTER;
        return put_bstr(reason_, reason);
    }

    void forget() { reason_.clear(); }
    void remember(std::u16string reason) { reason_ = std::move(reason); }

private:
    std::u16string reason_;
};

}  // namespace zentrik
