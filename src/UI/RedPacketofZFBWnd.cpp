#include "UI/RedPacketofZFBWnd.h"

#include "Util/Log.h"

void RedPacketofZFBWnd::AddCallback(std::function<void()> done) {
    VKLOG_INFO("RedPacketofZFBWnd", "AddCallback: %s", GetId().c_str());
    done_ = std::move(done);
}

void RedPacketofZFBWnd::OpenUrl(const std::string& url) {
    VKLOG_INFO("RedPacketofZFBWnd", "OpenUrl: %s", GetId().c_str());
    url_ = url;
}
