/*
 * Reads the gateway's feature DWORD from the current user's key and tests the log page bit.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/feature_setting.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_key.h"
#include "ConvUtils/CConvRegKey.h"

namespace {

constexpr uint32_t log_page_bit = 4;

}  // namespace

bool log_page_enabled() {
    const uint32_t features = CConvRegKey(HKEY_CURRENT_USER, gateway_key, u"Zelt_GateWay_features", 0).GetDWORD();
    return (features & log_page_bit) != 0;
}
