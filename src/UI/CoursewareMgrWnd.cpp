#include "UI/CoursewareMgrWnd.h"

#include "Manager/WbssDocInfo.h"

CoursewareMgrWnd::CoursewareMgrWnd() : RoomWnd("layout:courseware_mgr") {}

CoursewareMgrWnd::~CoursewareMgrWnd() {
    for (auto& [tab, rows] : lists_) {
        for (WbssDocInfo* row : rows) row->Release();
    }
}

void CoursewareMgrWnd::SetDocList(const std::vector<WbssDocInfo*>& docs, int tab) {
    std::vector<WbssDocInfo*>& rows = lists_[tab];
    for (WbssDocInfo* row : docs) {
        if (row) row->AddRef();
    }
    for (WbssDocInfo* row : rows) row->Release();
    rows.clear();
    for (WbssDocInfo* row : docs) {
        if (row) rows.push_back(row);
    }
}

const std::vector<WbssDocInfo*>& CoursewareMgrWnd::GetDocList(int tab) const {
    static const std::vector<WbssDocInfo*> kNone;
    auto it = lists_.find(tab);
    return it == lists_.end() ? kNone : it->second;
}
