#pragma once

#include <string>

#include "suite/conversion/conversion_outcome.h"

// The PDF an office run left in its sandbox's output folder is the work of
// a program that may have been taken over by the document it read: it may
// be a link to a file of the user's, a FIFO, anything. Only a regular file
// found there itself counts, and only its bytes leave the folder.

// Copies the PDF at `made` (left by the office converting `source`) to
// `target`, reading it through a descriptor opened without following a
// link: the target appears whole, and only when the copy is a readable PDF
// with pages. Anything but a regular file at `made` is "the office left no
// PDF for NAME" (drennet_not_converted).
drennet_outcome take_office_pdf(const std::string& made, const std::string& source, const std::string& target);
