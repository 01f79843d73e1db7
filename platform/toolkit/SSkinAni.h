// Animated skins: frames with delays. "gif" decodes GIF files one frame at a time (giflib through platform/gdi),
// up to a budget of pixels for all frames together; "apng" reads
// animated PNG files from their acTL, fcTL and fdAT chunks, decodes each frame as a PNG and composes the frames by
// their dispose and blend rules. A skin state is a frame.
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/ISkinObj.h"
#include "toolkit/SBitmap.h"

namespace toolkit {

class SSkinAni : public ISkinObj {
public:
    void Draw(IRenderTarget* rt, const CRect& rc, int state, uint8_t alpha = 255) override;
    CSize GetSkinSize() const override { return size_; }
    int GetStates() const override { return static_cast<int>(frames_.size()); }
    void OnColorize(COLORREF) override {}
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    std::string GetName() const override { return name_; }

    int GetFrameCount() const { return GetStates(); }
    // Delay of a frame in milliseconds (0 for a missing frame).
    int GetFrameDelay(int frame) const;
    const SBitmap* GetFrame(int frame) const;
    // Loads the frames from encoded bytes; answers the number of frames (0: unreadable).
    virtual int LoadFromMemory(const uint8_t* data, size_t size) = 0;
    int LoadFromFile(const std::string& path);

protected:
    std::string name_;
    CSize size_;
    std::vector<std::shared_ptr<SBitmap>> frames_;
    std::vector<int> delays_;
};

class SSkinGif : public SSkinAni {
public:
    static const char* GetClassName() { return "gif"; }
    const char* GetObjectClass() const override { return "gif"; }
    int LoadFromMemory(const uint8_t* data, size_t size) override;
};

class SSkinAPNG : public SSkinAni {
public:
    static const char* GetClassName() { return "apng"; }
    const char* GetObjectClass() const override { return "apng"; }
    int LoadFromMemory(const uint8_t* data, size_t size) override;
    // Times the animation plays (0: for ever), from acTL.
    int GetPlays() const { return plays_; }

private:
    int plays_ = 0;
};

}  // namespace toolkit
