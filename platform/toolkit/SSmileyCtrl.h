// The rich edit's embedded picture objects: the smiley object (`ISmileyCtrl`, made by `SSmileyCtrl`) shows one
// picture file (`CSmileySource`, decoded through the render factory's picture decoder) at one character position of
// a rich edit, and carries a kind and three free tags for its owner.
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "toolkit/IRenderTarget.h"
#include "toolkit/Types.h"

namespace toolkit {

// A decoded picture: a file, or a picture of the program's resources named "type:name" ("imgx:picture").
class CSmileySource {
public:
    // Null when the picture cannot be read or decodes to an empty picture.
    static std::shared_ptr<CSmileySource> Load(const std::string& path);
    const std::string& GetPath() const { return path_; }
    const std::shared_ptr<IBitmap>& GetBitmap() const { return bitmap_; }
    CSize GetSize() const { return bitmap_->Size(); }

private:
    std::string path_;
    std::shared_ptr<IBitmap> bitmap_;
};

class ISmileyCtrl;

// An object embedded in a rich edit's text: it takes one character position and a box of its laid-out size.
class IRichEditObj {
public:
    virtual ~IRichEditObj() = default;
    virtual CSize GetLayoutSize() const = 0;
    virtual void Draw(IRenderTarget* rt, const CRect& rc) const = 0;
    // The smiley interface of the object; null for other objects.
    virtual ISmileyCtrl* AsSmiley() { return nullptr; }
};

class ISmileyCtrl : public IRichEditObj {
public:
    ISmileyCtrl* AsSmiley() override { return this; }
    // Loads the picture (a file, or a resource named "type:name"); E_FAIL (and the object stays empty) when it cannot
    // be loaded.
    virtual HRESULT Insert2(const std::string& path) = 0;
    virtual const std::string& GetPath() const = 0;
    virtual void SetKind(int kind) = 0;
    virtual int GetKind() const = 0;
    virtual void SetTag(int index, const std::string& tag) = 0;  // index 0, 1 or 2
    virtual const std::string& GetTag(int index) const = 0;
    // Requested size in pixels, -1 for the picture's own; maximum size, -1 for none.
    virtual void SetSize(int width, int height) = 0;
    virtual void SetMaxSize(int width, int height) = 0;
    virtual CSize GetMaxSize() const = 0;
    virtual const CSmileySource* GetSource() const = 0;
};

class SSmileyCtrl : public ISmileyCtrl {
public:
    static const char* GetClassName() { return "smileyctrl"; }
    // The class id under which the program makes it without COM registration.
    static constexpr const char* kClsid = "{D29E0BDE-CFDA-4B93-929A-877AB4557BD9}";
    static constexpr const wchar_t* kProgId = L"SSmileyCtrl.NoCOM.1";

    HRESULT Insert2(const std::string& path) override;
    const std::string& GetPath() const override { return path_; }
    void SetKind(int kind) override { kind_ = kind; }
    int GetKind() const override { return kind_; }
    void SetTag(int index, const std::string& tag) override;
    const std::string& GetTag(int index) const override;
    void SetSize(int width, int height) override { size_ = CSize(width, height); }
    void SetMaxSize(int width, int height) override { maxSize_ = CSize(width, height); }
    CSize GetMaxSize() const override { return maxSize_; }
    // The requested size (the picture's own where -1), scaled down to fit the maximum with its aspect kept.
    CSize GetLayoutSize() const override;
    void Draw(IRenderTarget* rt, const CRect& rc) const override;
    const CSmileySource* GetSource() const override { return source_.get(); }

private:
    std::shared_ptr<CSmileySource> source_;
    std::string path_;
    int kind_ = 0;
    std::string tags_[3];
    CSize size_{-1, -1};
    CSize maxSize_{-1, -1};
};

}  // namespace toolkit
