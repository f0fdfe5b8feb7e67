#pragma once

// The gateway's own registry key under HKEY_CURRENT_USER: the feature value
// "Zelt_GateWay_features" and the listen address "ListenAddress" live here.
inline constexpr char16_t gateway_key[] = u"Software\\Zentrik\\PDF\\V1\\ZeltGateWay";
