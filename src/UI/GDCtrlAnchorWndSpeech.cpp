#include "UI/GDCtrlAnchorWnd.h"

void GDCtrlAnchorWnd::SetSpeechList(const std::vector<ViewerSpeechInfo*>& list) {
    speechList_.clear();
    for (ViewerSpeechInfo* info : list)
        if (info) speechList_.push_back(base::HoldRef(info));
}

std::vector<const ViewerSpeechInfo*> GDCtrlAnchorWnd::SpeechList() const {
    std::vector<const ViewerSpeechInfo*> out;
    for (const auto& info : speechList_) out.push_back(info.get());
    return out;
}
