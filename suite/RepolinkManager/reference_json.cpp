/*
 * Reads the gateway's JSON document reference into three string members. Anything else is refused
 * with a single invalid_argument error that quotes the input.
 */
#include "suite/RepolinkManager/reference_json.h"

#include <cpprest/json.h>

#include <system_error>

namespace repolink {

local_dms::store_result<document_reference> parse_reference(std::string_view json) {
    const local_dms::store_error refused{
        local_dms::failure_kind::invalid_argument,
        "not a document reference: " + std::string(json) + " (expected {\"customer\":...,\"id\":...,\"library\":...})"};
    std::error_code error;
    const web::json::value value = web::json::value::parse(std::string(json), error);
    if (error || !value.is_object())
        return refused;
    const web::json::object& members = value.as_object();
    document_reference reference;
    // Each required key fills its member in turn. The first member that is missing or not a string
    // refuses the whole reference, so no partly filled reference is returned.
    for (const auto& [key, field] : {std::pair{"customer", &reference.customer}, std::pair{"id", &reference.id},
                                     std::pair{"library", &reference.library}}) {
        const auto member = members.find(key);
        if (member == members.end() || !member->second.is_string())
            return refused;
        *field = member->second.as_string();
    }
    return reference;
}

}  // namespace repolink
