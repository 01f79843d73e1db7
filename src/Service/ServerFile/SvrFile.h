// One cached platform file: its category, key (the URL's path), URL, local copy and when the copy was made.
//
// Threads: immutable after construction; shared between threads by reference count.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefObj.h"

class SvrFile : public base::RefObj {
public:
    SvrFile(std::string category, std::string id, std::string url, std::string localPath, int64_t createTime)
        : cat_(std::move(category)),
          id_(std::move(id)),
          url_(std::move(url)),
          localPath_(std::move(localPath)),
          createTime_(createTime) {}

    const std::string& GetCat() const { return cat_; }
    const std::string& GetId() const { return id_; }
    const std::string& GetUrl() const { return url_; }
    const std::string& GetLocalPath() const { return localPath_; }
    // Seconds since 1970-01-01 UTC.
    int64_t GetCreateTime() const { return createTime_; }

protected:
    ~SvrFile() override = default;  // released through RefObj

private:
    const std::string cat_;
    const std::string id_;
    const std::string url_;
    const std::string localPath_;
    const int64_t createTime_;
};
