// A connector manager library for tests: RepolinkManager.so whose answers a
// test writes into a control file (environment TEST_REPOLINK_CONTROL, read
// at every call) and which appends one line per call it receives to a call
// file (TEST_REPOLINK_CALLS). Control lines are "key=value":
//   factory=null            the factory gives no manager
//   initialize=HR           Initialize's result (hexadecimal; default 0)
//   connector=NAME          one per connector, in order (NAME may be empty)
//   connector_fails_at=N    GetConnector(N) fails
//   name_hr=HR              every GetName fails with HR (no name)
//   gwysupport=none         QueryInterface refuses the gateway support
//   properties_hr=HR        GetProperties' result
//   properties=null         ... and it gives no array
//   properties_lbound=N     the array's lower bound
//   property=KEY=VALUE      one pair per line, in order
//   select_hr=HR, select_id=ID        SelectDocItem (no line: no id)
//   open_hr=HR                        DocOpen
//   local_hr=HR, local_path=PATH      GetLocalFileName (no line: no path)
//   upload_hr=HR, upload_id=ID        DocUpload2Server (no line: no id)
//   close_hr=HR                       CloseDocument
// Objects log "+manager"/"-manager", "+connector NAME"/"-connector NAME"
// when they are made and when their last reference goes.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/zentrik/repolink.h"
#include "platform/text/utf.h"

namespace {

// Parses the control file anew each time one is constructed, so every call sees the file as the
// test last wrote it. Each line is split at its first '=', so "property=KEY=VALUE" keeps
// "KEY=VALUE" whole as the value. Lines without '=' are dropped.
class control {
public:
    control() {
        const char* path = std::getenv("TEST_REPOLINK_CONTROL");
        // Without the environment variable the empty path fails to open, no lines are read and
        // every answer takes its default.
        std::ifstream in(path ? path : "");
        std::string line;
        while (std::getline(in, line)) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                lines_.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }

    // With repeated keys the first line wins; all() below returns every value in file order.
    std::optional<std::string> text(const std::string& key) const {
        for (const auto& [k, v] : lines_)
            if (k == key)
                return v;
        return std::nullopt;
    }
    std::vector<std::string> all(const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& [k, v] : lines_)
            if (k == key)
                values.push_back(v);
        return values;
    }
    // Reads the value as hexadecimal without a prefix: "80004005" gives 0x80004005 (E_FAIL) and
    // "1" gives S_FALSE. A missing key gives S_OK.
    HRESULT hr(const std::string& key) const {
        auto value = text(key);
        return value ? static_cast<HRESULT>(std::stoul(*value, nullptr, 16)) : S_OK;
    }

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

// Opens and closes the file for each line, so lines land in call order and the test can read them
// at once; without the variable the lines go to /dev/null.
void call(const std::string& line) {
    const char* path = std::getenv("TEST_REPOLINK_CALLS");
    std::ofstream(path ? path : "/dev/null", std::ios::app) << line << '\n';
}

// The length comes from SysStringLen rather than a terminator; a null BSTR prints as "(null)".
std::string utf8(BSTR text) {
    return text ? platform::to_utf8(std::u16string_view(text, SysStringLen(text))) : "(null)";
}
// A null BSTR prints unquoted, so it can be told apart from an empty string, which prints as "".
std::string quoted(BSTR text) {
    return text ? "\"" + utf8(text) + "\"" : "(null)";
}

// A missing control line gives a null BSTR, while a line with an empty value gives an allocated
// empty BSTR.
BSTR new_bstr(const std::optional<std::string>& text) {
    if (!text)
        return nullptr;
    const std::u16string wide = platform::to_utf16(*text);
    return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

// One object serves both interfaces and shares one reference count, which starts at 1 for the
// manager's list.
class scripted_connector final : public IRepolinkConnector, public IRepolinkGwySupport {
public:
    explicit scripted_connector(std::string name) : name_(std::move(name)) { call("+connector " + name_); }

    // IUnknown gives the IRepolinkConnector pointer. Only the gateway support query is logged, and
    // it is refused only when the control says "none".
    HRESULT QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IRepolinkConnector)
            *out = static_cast<IRepolinkConnector*>(this);
        else if (iid == IID_IRepolinkGwySupport) {
            call(name_ + ".QueryInterface(gwysupport)");
            if (control().text("gwysupport") != "none")
                *out = static_cast<IRepolinkGwySupport*>(this);
        }
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references_; }
    // At zero the "-connector" line is logged before deletion, so the call file shows when the
    // last holder let go.
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0) {
            call("-connector " + name_);
            delete this;
        }
        return left;
    }

    // Any failing name_hr gives a null name with that code; a success code other than S_OK still
    // gives the name.
    HRESULT GetName(BSTR* name) override {
        call(name_ + ".GetName");
        const HRESULT hr = control().hr("name_hr");
        *name = FAILED(hr) ? nullptr : new_bstr(name_);
        return hr;
    }
    HRESULT BeginSelection(int32_t flags) override {
        call(name_ + ".BeginSelection(" + std::to_string(flags) + ")");
        return S_OK;
    }
    HRESULT CloseDocument(BSTR id, int32_t flags) override {
        call(name_ + ".CloseDocument(" + quoted(id) + ", " + std::to_string(flags) + ")");
        return control().hr("close_hr");
    }
    // The path and the result are scripted separately, so a test can return a path with a failing
    // code or S_OK with no path.
    HRESULT GetLocalFileName(BSTR internal_id, BSTR* path) override {
        call(name_ + ".GetLocalFileName(" + quoted(internal_id) + ")");
        const control answers;
        *path = new_bstr(answers.text("local_path"));
        return answers.hr("local_hr");
    }

    HRESULT GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties) override {
        call(name_ + ".GetProperties(" + quoted(server) + ", " + quoted(ref) + ")");
        const control answers;
        *properties = nullptr;
        // With "properties=null" no array is given, whatever properties_hr says.
        if (answers.text("properties") != "null") {
            const auto pairs = answers.all("property");
            // Elements are placed from the lower bound up: properties_lbound=1 with two property
            // lines fills indices 1 and 2.
            const int32_t lower_bound = std::stoi(answers.text("properties_lbound").value_or("0"));
            *properties = SafeArrayCreateVector(lower_bound, static_cast<uint32_t>(pairs.size()));
            for (size_t i = 0; i < pairs.size(); ++i) {
                const size_t equals = pairs[i].find('=');
                const std::u16string key = platform::to_utf16(pairs[i].substr(0, equals));
                const std::u16string value = platform::to_utf16(pairs[i].substr(equals + 1));
                SafeArrayPutElement(*properties, lower_bound + static_cast<int32_t>(i), key.c_str(), value.c_str());
            }
        }
        // The result is independent of the array, which is still given when properties_hr fails.
        return answers.hr("properties_hr");
    }
    // As with GetLocalFileName, the id and the result are scripted separately.
    HRESULT SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id) override {
        call(name_ + ".SelectDocItem(" + quoted(server) + ", " + quoted(ref) + ")");
        const control answers;
        *internal_id = new_bstr(answers.text("select_id"));
        return answers.hr("select_hr");
    }
    HRESULT DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title, BSTR ref,
                             int32_t flags, BSTR* stored_id) override {
        // Every argument is logged, nulls as "(null)", so tests can check exactly what the handler
        // passes.
        call(name_ + ".DocUpload2Server(" + std::to_string(save_mode) + ", " + quoted(file) + ", " + quoted(server) +
             ", " + quoted(folder) + ", " + quoted(title) + ", " + quoted(ref) + ", " + std::to_string(flags) + ")");
        const control answers;
        *stored_id = new_bstr(answers.text("upload_id"));
        return answers.hr("upload_hr");
    }
    HRESULT DocOpen(BSTR internal_id, int32_t open_mode) override {
        call(name_ + ".DocOpen(" + quoted(internal_id) + ", " + std::to_string(open_mode) + ")");
        return control().hr("open_hr");
    }

private:
    std::string name_;
    uint32_t references_ = 1;
};

// LIBRARY_ID is fixed at build time and shows in the "+manager N" line, which tells the copies of
// this library apart.
class scripted_manager final : public IRepolinkManager {
public:
    scripted_manager() { call("+manager " + std::to_string(LIBRARY_ID)); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IRepolinkManager)
            return E_NOINTERFACE;
        *out = static_cast<IRepolinkManager*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++references_; }
    // Connectors are released before "-manager" is logged, so a manager dropped after Initialize
    // logs "-connector NAME" first.
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0) {
            drop_connectors();
            call("-manager");
            delete this;
        }
        return left;
    }

    // Connectors are made from the control lines even when the scripted result is a failure, which
    // is why a failed Initialize still logs "+connector" and then "-connector" on release.
    HRESULT Initialize(int32_t flags, int32_t reserved) override {
        call("Initialize(" + std::to_string(flags) + ", " + std::to_string(reserved) + ")");
        const control answers;
        for (const std::string& name : answers.all("connector"))
            connectors_.push_back(new scripted_connector(name));
        return answers.hr("initialize");
    }
    // Only the manager's own references go; a connector the caller still holds lives on until its
    // last Release.
    HRESULT Uninitialize() override {
        call("Uninitialize");
        drop_connectors();
        return S_OK;
    }
    HRESULT GetConnectorCount(int32_t* count) override {
        call("GetConnectorCount");
        *count = static_cast<int32_t>(connectors_.size());
        return S_OK;
    }
    // The scripted failure is checked before the bounds, and it compares text, so
    // "connector_fails_at=0" fails index 0. An index outside the list gives E_INVALIDARG;
    // otherwise the caller gets its own reference.
    HRESULT GetConnector(int32_t index, IRepolinkConnector** connector) override {
        call("GetConnector(" + std::to_string(index) + ")");
        *connector = nullptr;
        if (control().text("connector_fails_at") == std::to_string(index))
            return E_FAIL;
        if (index < 0 || static_cast<size_t>(index) >= connectors_.size())
            return E_INVALIDARG;
        *connector = connectors_[index];
        (*connector)->AddRef();
        return S_OK;
    }

private:
    // Clearing the list after the releases keeps a later Release of the manager from releasing the
    // same connectors again after Uninitialize.
    void drop_connectors() {
        for (scripted_connector* connector : connectors_)
            static_cast<IRepolinkConnector*>(connector)->Release();
        connectors_.clear();
    }

    std::vector<scripted_connector*> connectors_;
    uint32_t references_ = 1;
};

}  // namespace

// Reads the control at call time; with "factory=null" no manager is made, so no "+manager" line is
// written. Otherwise the caller owns the single reference.
REPOLINK_EXPORT void RepolinkCreateManager(IRepolinkManager** manager) {
    *manager = control().text("factory") == "null" ? nullptr : new scripted_manager;
}
