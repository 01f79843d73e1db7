// The courseware manager: the presenter's uploaded courseware to open, upload or delete ("layout:courseware_mgr").
// So far its frame only: the controller finds it by class in the window registry, closes it with the room, and
// hands it the lists, the upload's progress, the current document, the share mode and the list tab, which it keeps.
//
// Threads: UI thread only.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "UI/RoomWnd.h"

class WbssDocInfo;

class CoursewareMgrWnd : public RoomWnd {
public:
    CoursewareMgrWnd();
    ~CoursewareMgrWnd() override;

    // Owned by and centred on the main window; hidden.
    static CoursewareMgrWnd* CreateWnd() { return MakeRoomWnd<CoursewareMgrWnd>(); }

    // Whether the user may start showing a document now (the presenter or an assistant); so far only kept.
    void EnableStartShow(bool enable) { startShow_ = enable; }
    bool IsStartShowEnabled() const { return startShow_; }

    // The rows of list `tab` (0 the user's own courseware, 2 the room's); the window keeps a reference to each row
    // until the list is replaced or the window ends.
    void SetDocList(const std::vector<WbssDocInfo*>& docs, int tab);
    // The running upload: percent 0..100, or below 0 for a failed upload; `showTip` notes a finished upload.
    void SetUploadProgress(int percent, bool showTip) { uploadProgress_.emplace_back(percent, showTip); }
    // The document shown in the preview (null: none); not owned.
    void SetCurrentDoc(WbssDocInfo* doc) { currentDoc_ = doc; }
    // True for the push-stream demonstration, false for picture sharing.
    void SetShareMode(bool pushStream) { shareMode_ = pushStream; }
    // The list shown first: 2 the room's list, any other value the user's own.
    void SetListTab(int tab) { listTab_ = tab; }

    // What the controller handed over so far.
    const std::vector<WbssDocInfo*>& GetDocList(int tab) const;
    const std::vector<std::pair<int, bool>>& GetUploadProgress() const { return uploadProgress_; }
    WbssDocInfo* GetCurrentDoc() const { return currentDoc_; }
    bool GetShareMode() const { return shareMode_; }
    int GetListTab() const { return listTab_; }

private:
    bool startShow_ = false;
    std::map<int, std::vector<WbssDocInfo*>> lists_;  // by tab, one reference per row
    std::vector<std::pair<int, bool>> uploadProgress_;
    WbssDocInfo* currentDoc_ = nullptr;
    bool shareMode_ = true;
    int listTab_ = 0;
};
