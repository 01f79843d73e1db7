// The room's courseware and whiteboard as the windows and the sibling features reach them: the courseware window and
// its lists, uploads and deletions, presenting a document (push stream or picture sharing) or the blank board, page
// turns, and stopping a presentation.
//
// Threads: UI thread only; completions run there, each once when its operation ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

class EtsDocItem;

class IRoomCourseware {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;
    // (code, text, the room's server files): the files are released after the call; keep one with AddRef.
    using FileListCallback = std::function<void(int, const std::string&, const std::vector<EtsDocItem*>&)>;

    // Kind 0 push-stream demonstration, 1 picture sharing.
    virtual void StartCoursewareDemo(int kind, ResultCallback done) = 0;
    virtual void OpenCoursewareMgr() = 0;
    virtual void QuerySecretWebFileList(FileListCallback done) = 0;
    virtual void StartUploadCourseware(const std::wstring& path) = 0;
    virtual void DeleteCoursewareFromList(const std::string& docId) = 0;
    virtual void DocNextPage(ResultCallback done) = 0;
    virtual void DocPrevPage(ResultCallback done) = 0;
    virtual void ShareDoc(const std::string& docId) = 0;
    virtual void ShareDocOff(ResultCallback done) = 0;
    virtual void ShareWhiteBoard(ResultCallback done) = 0;
    virtual void ShareWhiteBoardOff(ResultCallback done) = 0;
    virtual void ShareDocBoardOff(ResultCallback done) = 0;

protected:
    ~IRoomCourseware() = default;
};
