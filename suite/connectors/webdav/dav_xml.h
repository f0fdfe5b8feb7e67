#pragma once

// The XML of WebDAV: the PROPFIND and PROPPATCH bodies we send and the
// multistatus answers we read. Property names are "NAMESPACE LOCALNAME",
// e.g. "DAV: getcontentlength" or "urn:zentrik:dms complete".

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suite/connectors/webdav/dav_error.h"

namespace webdav {

// The namespace of our dead properties.
inline constexpr char dms_namespace[] = "urn:zentrik:dms";

// One resource of a multistatus answer, with the properties that came
// with status 200.
struct dav_resource {
    std::string href;  // as the server wrote it (percent-encoded)
    bool collection = false;
    std::map<std::string, std::string> properties;

    // The value of property "`ns` `name`", "" when missing.
    std::string property(std::string_view ns, std::string_view name) const;
};

// A PROPFIND body asking for resourcetype, getcontentlength,
// getlastmodified and our dead properties `dms_names`.
std::string propfind_body(const std::vector<std::string>& dms_names);

// A PROPPATCH body setting each (name, value) of our namespace.
std::string proppatch_body(const std::vector<std::pair<std::string, std::string>>& dms_properties);

// Reads a 207 multistatus answer. Entities are not expanded and nothing is
// fetched from the network. failed when it is not such a document.
dav_result<std::vector<dav_resource>> parse_multistatus(std::string_view xml);

// Whether every propstat of a PROPPATCH answer says 200.
bool all_properties_set(std::string_view multistatus);

}  // namespace webdav
