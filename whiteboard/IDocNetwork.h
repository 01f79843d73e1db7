// The courseware file service as the client sees it: list, upload and delete courseware files and keep their page
// caches. Reached through IDoc::GetNetwork; lives as long as the process.
#pragma once

#include <cstdint>
#include <string>

#include "WbssCallbacks.h"

namespace VKLiveWbss {

class IDocNetwork {
public:
    virtual void SetParam(int type, const std::string& value) = 0;
    virtual void SetServerTime(int64_t serverTimeMs) = 0;
    virtual void Init(const std::string& userFolder, WbssResultCallback done) = 0;
    virtual void Uninit(WbssResultCallback done) = 0;
    virtual bool IsInitialized() = 0;
    virtual void RefreshDocList(WbssResultCallback done) = 0;
    virtual void GetDocList(WbssDocListCallback done) = 0;
    virtual void Upload(const std::string& localPath, void* userData, WbssProgressCallback report) = 0;
    virtual void DeleteFile(const std::string& fileId, WbssResultCallback done) = 0;
    virtual bool IsUploading() = 0;

protected:
    ~IDocNetwork() = default;
};

}  // namespace VKLiveWbss
