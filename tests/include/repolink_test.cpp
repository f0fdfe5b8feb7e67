/*
 * Checks the table layout of the Repolink interfaces declared in repolink.h. Each virtual method
 * must sit at a fixed slot, counted from 1, with the IUnknown methods at 1 to 3. The gaps between
 * the expected numbers are reserved entries. A minimal manager shows that reserved entries it does
 * not override answer E_NOTIMPL when called through the table.
 */
#include "include/zentrik/repolink.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The table position (from 1) of a virtual member function: under the
// Itanium C++ ABI its member pointer holds 1 + the byte offset in the table.
template <typename F>
size_t entry(F member) {
    // Under the Itanium ABI a member function pointer is two words: the function address or table
    // offset, then the this adjustment.
    static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    // For a virtual function the first word is the byte offset plus 1, so it leaves remainder 1
    // modulo the pointer size.
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual function";
    // Example on 64-bit: slot 4 lies at byte 24 and is stored as 25, and (25 - 1) / 8 + 1 gives 4.
    return (words[0] - 1) / sizeof(void*) + 1;
}

TEST(RepolinkInterfaces, EntriesSitAtTheirNumbers) {
    const struct {
        const char* name;
        size_t actual;
        size_t expected;
    } cases[] = {
        {"QueryInterface", entry(&IRepolinkManager::QueryInterface), 1},
        {"AddRef", entry(&IRepolinkConnector::AddRef), 2},
        {"Release", entry(&IRepolinkGwySupport::Release), 3},
        {"manager: Initialize", entry(&IRepolinkManager::Initialize), 4},
        {"manager: Uninitialize", entry(&IRepolinkManager::Uninitialize), 7},
        {"manager: GetConnectorCount", entry(&IRepolinkManager::GetConnectorCount), 8},
        {"manager: GetConnector", entry(&IRepolinkManager::GetConnector), 10},
        {"connector: GetName", entry(&IRepolinkConnector::GetName), 6},
        {"connector: BeginSelection", entry(&IRepolinkConnector::BeginSelection), 7},
        {"connector: CloseDocument", entry(&IRepolinkConnector::CloseDocument), 16},
        {"connector: GetLocalFileName", entry(&IRepolinkConnector::GetLocalFileName), 18},
        {"support: GetProperties", entry(&IRepolinkGwySupport::GetProperties), 4},
        {"support: SelectDocItem", entry(&IRepolinkGwySupport::SelectDocItem), 5},
        {"support: DocUpload2Server", entry(&IRepolinkGwySupport::DocUpload2Server), 6},
        {"support: DocOpen", entry(&IRepolinkGwySupport::DocOpen), 12},
        {"failure reason: GetFailureReason", entry(&IRepolinkFailureReason::GetFailureReason), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// A manager that implements only what it must: every reserved entry answers
// E_NOTIMPL through the table.
struct minimal_manager final : IRepolinkManager {
    // Overrides only the entries it must; reserved_5, reserved_6 and reserved_9 keep their
    // inherited bodies.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Counting is a no-op because the object lives on the stack and is never deleted through
    // Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(int32_t, int32_t) override { return S_OK; }
    HRESULT Uninitialize() override { return S_OK; }
    HRESULT GetConnectorCount(int32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetConnector(int32_t, IRepolinkConnector** connector) override {
        *connector = nullptr;
        return E_INVALIDARG;
    }
};

TEST(RepolinkInterfaces, ReservedEntriesAreNotImplemented) {
    minimal_manager manager;
    // Calling through the base pointer dispatches by table slot, as an outside caller would.
    IRepolinkManager* as_called = &manager;
    EXPECT_EQ(as_called->reserved_5(), E_NOTIMPL);
    EXPECT_EQ(as_called->reserved_6(), E_NOTIMPL);
    EXPECT_EQ(as_called->reserved_9(), E_NOTIMPL);
    EXPECT_EQ(Repolink::OPEN_READONLY, 2);
    EXPECT_NE(IID_IRepolinkGwySupport, IID_IUnknown);
    EXPECT_NE(IID_IRepolinkFailureReason, IID_IRepolinkGwySupport);
}

}  // namespace
