// A picture item of a chat message: three free tags carried through the chat input's picture object (the notes keep
// the picture's web address in the third), the local file, a fourth text (a note's picture: its name when uploaded,
// its downloaded copy after a download), and the size to show it at: -1 for a width or height is the picture's own,
// -1 for a maximum is no limit.
//
// Threads: belongs to the thread of the content that holds it.
#pragma once

#include <string>

#include "Service/Im/ImItem.h"

namespace Im {

class ItemImage : public ImItem {
public:
    static constexpr int kOwnSize = -1;
    static constexpr int kNoLimit = -1;

    ItemImage(std::string tag1, std::string tag2, std::string tag3, std::string path, int width = kOwnSize,
              int height = kOwnSize, int maxWidth = kNoLimit, int maxHeight = kNoLimit)
        : tag1_(std::move(tag1)),
          tag2_(std::move(tag2)),
          tag3_(std::move(tag3)),
          path_(std::move(path)),
          width_(width),
          height_(height),
          maxWidth_(maxWidth),
          maxHeight_(maxHeight) {}

    int GetType() const override { return kImage; }
    const std::string& GetTag1() const { return tag1_; }
    const std::string& GetTag2() const { return tag2_; }
    const std::string& GetTag3() const { return tag3_; }
    void SetTag3(const std::string& tag) { tag3_ = tag; }
    const std::string& GetPath() const { return path_; }
    void SetPath(const std::string& path) { path_ = path; }
    // The same texts under the names a note's picture uses: its local file, its web address (empty until uploaded).
    const std::string& GetLocalPath() const { return path_; }
    const std::string& GetUrl() const { return tag3_; }
    void SetUrl(const std::string& url) { tag3_ = url; }
    const std::string& GetExtra() const { return extra_; }
    void SetExtra(const std::string& extra) { extra_ = extra; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetMaxWidth() const { return maxWidth_; }
    int GetMaxHeight() const { return maxHeight_; }

private:
    std::string tag1_;
    std::string tag2_;
    std::string tag3_;
    std::string path_;
    std::string extra_;
    int width_;
    int height_;
    int maxWidth_;
    int maxHeight_;
};

}  // namespace Im
