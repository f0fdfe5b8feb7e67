#pragma once

// The product and its version: get_version's answer and the start of the
// gateway log's title.
inline constexpr char16_t gateway_version[] = u"Zentrik Lumadoc (version 5.1)";
