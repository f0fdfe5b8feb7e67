#pragma once

#include <string>

#include "platform/result/result.h"
#include "suite/drennet/message/unpacked_message.h"

// Reads an Outlook item file (".msg": an OLE compound file of MAPI
// properties) with libgsf: sender, recipients, the date of its transport
// headers (in the sender's offset) or of its sending (UTC), subject; the
// HTML body, else the HTML a compressed RTF body carries, else the plain
// body (or the RTF's text); each attachment in order, a message attached
// as an item file of its own (".msg"). A file that is no compound file,
// or one without the streams of a message, is not read.
platform::result<unpacked_message, unreadable_message> read_outlook_message(const std::string& content);
