#pragma once

#include <string>

// LibreOffice builds a new profile in about half a second, a tenth of a
// short conversion. Each run still gets a private profile (runs at the same
// time never share one), but as a copy of the per-user template
// "drennet.profile" in the per-user temporary folder. The template is made
// once, by converting a blank document of our own in the sandbox: never
// from a run on a user's document, which could leave in its profile what
// every later conversion would then load.

// Fills the folder `profile` (not yet there) with a copy of the template,
// making the template first when there is none; false when there is still
// none or the copy failed (the office then builds a profile of its own,
// which is never kept).
bool seed_profile(const std::string& profile);
