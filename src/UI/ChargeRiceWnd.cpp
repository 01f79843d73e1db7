#include "UI/ChargeRiceWnd.h"

#include "Util/Log.h"

void ChargeRiceWnd::LoadPayPage(const std::string& url) {
    VKLOG_INFO("ChargeRiceWnd", "LoadPayPage: %s", GetId().c_str());
    payUrl_ = url;
}
