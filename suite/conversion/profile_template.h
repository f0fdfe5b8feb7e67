#pragma once

#include <string>

// LibreOffice builds a new profile in about half a second, a tenth of a
// short conversion. Each run still gets a private profile (runs at the same
// time never share one), but as a copy of the per-user template
// "drennet.profile" in the per-user temporary folder, which the first run
// that had to build its own leaves behind.

// Fills the folder `profile` (not yet there) with a copy of the template;
// false when there is no template or the copy failed (LibreOffice then
// builds the profile itself).
bool seed_profile(const std::string& profile);

// Makes `profile`, built by a run that had no template and ended well, the
// template; a template another run made first is kept instead.
void keep_as_template(const std::string& profile);

// Copies `profile`, complete and in use by a running office, to be the
// template when there is none yet.
void share_as_template(const std::string& profile);
