#pragma once

#include <string>

// What an RTF body says, in UTF-8: the HTML it carries when a mail client
// wrapped HTML in RTF (\fromhtml1: the \*\htmltag groups and the text that
// \htmlrtf does not hide), else its plain text. `html` tells which.
struct rtf_body {
    bool html = false;
    std::string text;
};

rtf_body text_of_rtf(const std::string& rtf);
