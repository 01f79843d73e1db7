// The chat pane.
#include "UI/Controls/ChatViewer.h"

#include "Service/Im/ImMsg.h"

ChatViewer::ChatViewer() { SetAttribute(L"readonly", L"1", true); }

ChatViewer::~ChatViewer() { Clear(); }

void ChatViewer::AddMsg(Im::ImMsg* msg) {
    if (!msg) return;
    msg->AddRef();
    messages_.push_back(msg);
}

void ChatViewer::Clear() {
    for (Im::ImMsg* msg : messages_) msg->Release();
    messages_.clear();
    SetWindowText(L"");
}
