#pragma once

#include <memory>
#include <string>

#include "platform/result/result.h"
#include "suite/conversion/conversion_outcome.h"

namespace lok {
class Office;
}

// The system's office (/usr/lib/libreoffice/program) loaded into this
// process through LibreOfficeKit. Loading it takes seconds; each document
// after that takes milliseconds. One per process: the office keeps global
// state and cannot be started twice.
class lok_office {
public:
    // Starts the office with the profile folder `profile` (made when
    // missing); the reason when it cannot start.
    static platform::result<lok_office, std::string> start(const std::string& profile);

    lok_office(lok_office&&) noexcept;
    ~lok_office();

    // Writes the document at `source` as a PDF to `output`. A document the
    // office cannot read or write is drennet_not_converted, with the
    // office's reason as the whole message.
    drennet_outcome convert(const std::string& source, const std::string& output);

private:
    explicit lok_office(std::unique_ptr<lok::Office> office);

    std::unique_ptr<lok::Office> office_;
};
