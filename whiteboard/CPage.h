// One sheet of the whiteboard: a courseware page with its picture. It keeps its shapes and undone shapes, fits its
// picture into the view, and renders picture and shapes into a canvas of the picture's own size. Board pages and the
// placeholder page derive from it.
//
// Threads: every operation takes the page mutex, except the layout reads (made on the UI thread while the page is
// not being changed). Render runs on the UI thread, the render worker or a request thread, always under the
// document mutex, which is taken before the page mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Gdiplus {
class Image;
class Bitmap;
class Graphics;
}  // namespace Gdiplus

namespace VKLiveWbss {

class CShape;
class CText;

class CPage {
public:
    static constexpr uint32_t kBackground = 0xFFFAFAFA;
    static constexpr uint32_t kLoadingTextColor = 0xFF000000;

    explicit CPage(std::wstring picturePath = L"");
    virtual ~CPage();
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    virtual void Render();
    virtual void SetViewSize(int width, int height);
    virtual bool Load();
    virtual void Release();

    void AddShape(std::unique_ptr<CShape> shape);
    std::unique_ptr<CShape> PopLastShape();
    // Removes the last shape when it is `shape`; answers it (owned) then, else null.
    std::unique_ptr<CShape> RemoveLastShapeIf(CShape* shape);
    void CommitShape(CShape* shape);
    void AddText(std::unique_ptr<CText> text);
    bool Undo();
    bool Redo();
    void Clear();
    // A copy of the canvas: straight-alpha B, G, R, A rows, top-down; null and 0 × 0 without a canvas.
    std::unique_ptr<uint8_t[]> GetBits(int& width, int& height);

    void SetLoadingImage(std::shared_ptr<Gdiplus::Image> image);

    // Layout (fit to view) and sizes.
    float Scale() const { return scale_; }
    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }
    int ShownWidth() const { return shownWidth_; }
    int ShownHeight() const { return shownHeight_; }
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    int ViewWidth() const { return viewWidth_; }
    int ViewHeight() const { return viewHeight_; }
    bool HasPicture();
    bool HasCanvas();
    int CanvasWidth();
    int CanvasHeight();
    size_t ShapeCount();
    size_t RedoCount();

    // The save file reads and writes the two lists under the page mutex.
    std::mutex& Mutex() { return mutex_; }
    std::vector<std::unique_ptr<CShape>>& Shapes() { return shapes_; }
    std::vector<std::unique_ptr<CShape>>& RedoShapes() { return redo_; }

protected:
    void UpdateLayout();
    void CreateCanvas();
    void DrawShapes(Gdiplus::Graphics& graphics);

    std::mutex mutex_;
    std::vector<std::unique_ptr<CShape>> shapes_;
    std::vector<std::unique_ptr<CShape>> redo_;
    std::wstring picturePath_;
    std::unique_ptr<Gdiplus::Image> picture_;
    std::unique_ptr<Gdiplus::Bitmap> canvas_;
    float scale_ = 1.0f;
    int offsetX_ = 0;
    int offsetY_ = 0;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    int pictureWidth_ = 720;
    int pictureHeight_ = 576;
    int viewWidth_ = 720;
    int viewHeight_ = 576;
    std::shared_ptr<Gdiplus::Image> loadingImage_;
    bool loaded_ = false;
};

}  // namespace VKLiveWbss
