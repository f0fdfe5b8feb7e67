#pragma once

#include "suite/drennet/message/unpacked_message.h"

// Outlook sends a message's attachments (and often its only body, as
// compressed RTF) wrapped in one TNEF attachment, "winmail.dat"
// (application/ms-tnef). Read with libytnef, each such attachment gives
// way to the files it holds, in its place; its body becomes the message's
// when the message has none. One that libytnef cannot read stays as it is.
void unwrap_tnef(unpacked_message& message);
