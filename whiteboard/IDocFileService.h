// What the whiteboard document asks of its courseware file service: restore a record from the local page cache, fetch
// a file's detail and download its pages. The file service implements it beside IDocNetwork.
//
// Threads: LoadCache calls back on the calling thread before returning; RequestDocDetail and DownloadDoc call back on
// the service's request threads.
#pragma once

#include "IDocNetwork.h"
#include "WbssCallbacks.h"

namespace VKLiveWbss {

class IDocFileService : public IDocNetwork {
public:
    virtual ~IDocFileService() = default;
    virtual void LoadCache(WbssDocData* record, WbssResultCallback done) = 0;
    virtual void RequestDocDetail(int retries, WbssDocData* record, bool cacheFlag, WbssDetailCallback done) = 0;
    virtual void DownloadDoc(WbssDocData* record, bool cacheFlag, WbssProgressCallback report) = 0;
    // Ends the service's waits and polls and returns once none of its operations runs any more. The document calls
    // it first when it is destroyed, so no completion reaches a half-destroyed document.
    virtual void WaitIdle() {}
};

}  // namespace VKLiveWbss
