/*
 * Tests create_com_object, which looks up a class identifier's InprocServer32 key in a temporary
 * registry, loads the library stored there and asks it for an object with the requested interface.
 * A table of cases registers the library under the machine hive, the user hive, both, or neither.
 * For each case the test checks the returned HRESULT and the out pointer: on success it must be a
 * live object holding one reference, and on failure it must be null. Further tests cover a
 * registered class the library does not make, a null out pointer, and the braced registry text of
 * a GUID.
 */
#include "ConvUtils/create_com_object.h"

#include <gtest/gtest.h>

#include <optional>

#include "include/zentrik/pdf_engine.h"
#include "platform/text/utf.h"
#include "tests/support/temp_registry.h"

namespace {

using platform::registry_hive;

// Key that register_class writes to; its braced part must equal guid_text(CLSID_PdfEngine), as the
// last test checks.
const std::u16string class_key = u"Software\\Classes\\CLSID\\{A1281AA1-856A-43CA-9C1D-4CCA3454C789}\\InprocServer32";

// An interface no object here offers.
constexpr IID IID_Unknown_Elsewhere = {0x0badf00d, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// Stores the library path under the empty value name of class_key in the given hive.
void register_class(registry_hive hive, const char* library) {
    temp_registry::store(hive, class_key, u"", platform::text_value(platform::to_utf16(library)));
}

TEST(CreateComObject, FindsTheLibraryByClassIdentifier) {
    const struct {
        const char* name;
        const char* machine;  // nullptr: no key under HKLM
        const char* user;
        IID iid;
        HRESULT expected;
    } cases[] = {
        {"registered for the machine", PDF_ENGINE_PATH, nullptr, IID_IPdfEngineDocument, S_OK},
        {"registered for the user only", nullptr, PDF_ENGINE_PATH, IID_IPdfEngineDocument, S_OK},
        {"IUnknown is offered too", PDF_ENGINE_PATH, nullptr, IID_IUnknown, S_OK},
        {"the machine's key wins, even when its library is missing", "/nonexistent/PdfEngine.so", PDF_ENGINE_PATH,
         IID_IPdfEngineDocument, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"not registered", nullptr, nullptr, IID_IPdfEngineDocument, REGDB_E_CLASSNOTREG},
        {"a library without the factory", LIBRARY_WITHOUT_FACTORY, nullptr, IID_IPdfEngineDocument,
         HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)},
        {"an interface the object lacks", PDF_ENGINE_PATH, nullptr, IID_Unknown_Elsewhere, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temp_registry per row, scoped to the loop body, so keys written for one case
        // never reach the next.
        temp_registry registry;
        if (c.machine)
            register_class(registry_hive::local_machine, c.machine);
        if (c.user)
            register_class(registry_hive::current_user, c.user);

        // Preset to a non-null value so the failure branch proves create_com_object writes null,
        // not that it left the pointer alone.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(create_com_object(CLSID_PdfEngine, c.iid, &object), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(object, nullptr);
            // Release returning 0 shows the object came back with exactly one reference and that
            // dropping it frees it.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << "one reference, the caller's";
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
}

TEST(CreateComObject, AClassTheLibraryDoesNotMake) {
    temp_registry registry;
    const CLSID other = {0x12345678, 0x1, 0x2, {8, 7, 6, 5, 4, 3, 2, 1}};
    // Registers the real engine library for a different class identifier, so lookup and loading
    // succeed and only the library's own factory can refuse the class.
    temp_registry::store(registry_hive::local_machine,
                         u"Software\\Classes\\CLSID\\" + guid_text(other) + u"\\InprocServer32", u"",
                         platform::text_value(platform::to_utf16(PDF_ENGINE_PATH)));
    void* object = nullptr;
    EXPECT_EQ(create_com_object(other, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // Even with the class registered and loadable, a null out pointer gives E_POINTER.
    EXPECT_EQ(create_com_object(other, IID_IUnknown, nullptr), E_POINTER);
}

TEST(CreateComObject, GuidTextIsTheRegistryForm) {
    EXPECT_EQ(guid_text(CLSID_PdfEngine), u"{A1281AA1-856A-43CA-9C1D-4CCA3454C789}");
    EXPECT_EQ(guid_text(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
}

}  // namespace
