// A plug-in connector for tests: named "EchoPlugin", it offers no gateway
// support; its close entry answers S_FALSE so a test can tell it called
// the plug-in's code.
#include <atomic>
#include <new>

#include "include/zentrik/repolink.h"

namespace {

class echo_connector : public IRepolinkConnector {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IRepolinkConnector) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetName(BSTR* name) override {
        *name = SysAllocString(u"EchoPlugin");
        return S_OK;
    }
    HRESULT BeginSelection(int32_t) override { return S_OK; }
    HRESULT CloseDocument(BSTR, int32_t) override { return S_FALSE; }
    HRESULT GetLocalFileName(BSTR, BSTR* path) override {
        *path = nullptr;
        return E_NOTIMPL;
    }

private:
    virtual ~echo_connector() = default;
    std::atomic<uint32_t> references_{1};
};

}  // namespace

REPOLINK_EXPORT HRESULT RepolinkCreateConnector(IRepolinkConnector** connector) {
    *connector = new (std::nothrow) echo_connector();
    return *connector ? S_OK : E_OUTOFMEMORY;
}
