// Courseware pages: layout, canvas, rendering and the shape lists.
#include "CPage.h"

#include <cstring>

#include "CShape.h"
#include "CText.h"
#include "WbssFont.h"
#include "gdi/Gdiplus.h"

namespace VKLiveWbss {

namespace {
// Keeps a page's shapes and draws them over its picture into an off-screen canvas. Load decodes
// the picture and fixes the page size, UpdateLayout fits that size into the view, and CreateCanvas
// makes the bitmap that Render fills and GetBits copies. Undo and Redo move ownership of shapes
// between two lists. The public operations lock the page mutex, while the protected helpers expect
// the caller to hold it already, because a std::mutex cannot be locked twice by one thread.
const wchar_t kLoadingText[] = L"课件加载中，请稍等！";
constexpr float kLoadingTextPoints = 20.0f;
constexpr int kLoadingTextOffset = 160;
}  // namespace

CPage::CPage(std::wstring picturePath) : picturePath_(std::move(picturePath)) {}

CPage::~CPage() = default;

// Fits the picture into the view with its proportions kept, and centres it. A 1000 × 500 picture
// in a 720 × 576 view has aspect 2 against 1.25, so it is shown at 720 × 360 with offsets 0 and
// 108. The scale is picture pixels per shown pixel, here 1000 / 720, about 1.39.
void CPage::UpdateLayout() {
    // A view without area keeps the last layout.
    if (viewWidth_ <= 0 || viewHeight_ <= 0 || pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
    const float aspect = static_cast<float>(pictureWidth_) / static_cast<float>(pictureHeight_);
    const float viewAspect = static_cast<float>(viewWidth_) / static_cast<float>(viewHeight_);
    if (aspect > viewAspect) {
        shownWidth_ = viewWidth_;
        shownHeight_ = static_cast<int>(static_cast<float>(viewWidth_) / aspect);
    } else {
        shownHeight_ = viewHeight_;
        shownWidth_ = static_cast<int>(static_cast<float>(viewHeight_) * aspect);
    }
    offsetX_ = (viewWidth_ - shownWidth_) / 2;
    offsetY_ = (viewHeight_ - shownHeight_) / 2;
    // A very narrow picture can round to a shown width of 0; the last scale then stays instead of
    // a division by zero.
    if (shownWidth_ > 0) scale_ = static_cast<float>(pictureWidth_) / static_cast<float>(shownWidth_);
}

void CPage::CreateCanvas() {
    canvas_.reset();
    if (pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
    auto canvas = std::make_unique<Gdiplus::Bitmap>(pictureWidth_, pictureHeight_, Gdiplus::PixelFormat32bppARGB);
    // A bitmap that failed to build is dropped, so a non-null canvas_ means one that was created
    // successfully.
    if (canvas->GetLastStatus() == Gdiplus::Ok) canvas_ = std::move(canvas);
}

// Answers whether the picture was decoded, but the page counts as loaded either way: without a
// picture it takes the view's size and still gets a canvas, on which Render shows the loading
// notice.
bool CPage::Load() {
    std::lock_guard<std::mutex> lock(mutex_);
    picture_.reset();
    auto image = std::make_unique<Gdiplus::Image>(picturePath_.c_str());
    if (image->GetLastStatus() == Gdiplus::Ok && image->GetWidth() > 0 && image->GetHeight() > 0) {
        pictureWidth_ = static_cast<int>(image->GetWidth());
        pictureHeight_ = static_cast<int>(image->GetHeight());
        picture_ = std::move(image);
    } else if (viewWidth_ > 0 && viewHeight_ > 0) {
        pictureWidth_ = viewWidth_;
        pictureHeight_ = viewHeight_;
    }
    UpdateLayout();
    CreateCanvas();
    loaded_ = true;
    return picture_ != nullptr;
}

// Frees only the two bitmaps. Shapes, sizes and layout stay, so Load followed by Render brings the
// page back.
void CPage::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    canvas_.reset();
    picture_.reset();
}

void CPage::SetViewSize(int width, int height) {
    if (width == viewWidth_ && height == viewHeight_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    viewWidth_ = width;
    viewHeight_ = height;
    if (width <= 0 || height <= 0) return;  // stored; layout and canvas stay
    // A loaded page without a picture follows the view, so its size and canvas change with it. A
    // page with a picture keeps both, and only its layout is worked out again.
    if (loaded_ && !picture_ && (pictureWidth_ != width || pictureHeight_ != height)) {
        pictureWidth_ = width;
        pictureHeight_ = height;
        CreateCanvas();
    }
    UpdateLayout();
}

void CPage::DrawShapes(Gdiplus::Graphics& graphics) {
    const Gdiplus::GraphicsState state = graphics.Save();
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // List order is drawing order: later shapes cover earlier ones.
    for (auto& shape : shapes_) shape->Draw(graphics, scale_);
    graphics.Restore(state);
}

void CPage::Render() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canvas_) return;
    Gdiplus::Graphics graphics(canvas_.get());
    // Start from a transparent canvas: a picture with transparent parts must not keep the last render's shapes.
    graphics.Clear(Gdiplus::Color(0u));
    if (picture_) {
        graphics.DrawImage(picture_.get(), Gdiplus::Rect(0, 0, pictureWidth_, pictureHeight_));
        DrawShapes(graphics);
        return;
    }
    Gdiplus::SolidBrush background{Gdiplus::Color(kBackground)};
    graphics.FillRectangle(&background, 0, 0, pictureWidth_, pictureHeight_);
    if (loadingImage_) {
        // An image that could not be decoded is still held: it draws nothing, as GDI+ would.
        const int w = static_cast<int>(loadingImage_->GetWidth());
        const int h = static_cast<int>(loadingImage_->GetHeight());
        graphics.DrawImage(loadingImage_.get(), (viewWidth_ - w) / 2, (viewHeight_ - h) / 2);
        return;
    }
    Gdiplus::Font font(&WhiteboardFontFamily(), kLoadingTextPoints, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    Gdiplus::SolidBrush black{Gdiplus::Color(kLoadingTextColor)};
    // Half of what remains beside the 160 px reserved for the text: a shown width of 720 with
    // offset 0 gives x = 280.
    const float x = static_cast<float>((shownWidth_ - kLoadingTextOffset) / 2 + offsetX_);
    const float y = static_cast<float>(shownHeight_ / 2 + offsetY_);
    graphics.DrawString(kLoadingText, -1, &font, Gdiplus::RectF(x, y, 0, 0), nullptr, &black);
}

void CPage::AddShape(std::unique_ptr<CShape> shape) {
    std::lock_guard<std::mutex> lock(mutex_);
    shapes_.push_back(std::move(shape));
}

std::unique_ptr<CShape> CPage::PopLastShape() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shapes_.empty()) return nullptr;
    std::unique_ptr<CShape> last = std::move(shapes_.back());
    shapes_.pop_back();
    return last;
}

// The pointer is only compared, never followed, so a shape that is no longer the last one simply
// gives null.
std::unique_ptr<CShape> CPage::RemoveLastShapeIf(CShape* shape) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shapes_.empty() || shapes_.back().get() != shape) return nullptr;
    std::unique_ptr<CShape> last = std::move(shapes_.back());
    shapes_.pop_back();
    return last;
}

// AddShape leaves the redo list alone, so a shape taken back with RemoveLastShapeIf costs no redo
// steps. They are dropped here, once the shape is final and still the last.
void CPage::CommitShape(CShape* shape) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shapes_.empty() && shapes_.back().get() == shape) redo_.clear();
}

void CPage::AddText(std::unique_ptr<CText> text) {
    std::lock_guard<std::mutex> lock(mutex_);
    shapes_.push_back(std::move(text));
    // A text is complete when it is added, so it needs no separate commit.
    redo_.clear();
}

bool CPage::Undo() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shapes_.empty()) return false;
    // Both lists work as stacks: after A and B are undone the redo list holds B, A, and Redo
    // brings back A first.
    redo_.push_back(std::move(shapes_.back()));
    shapes_.pop_back();
    return true;
}

bool CPage::Redo() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (redo_.empty()) return false;
    shapes_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return true;
}

// The redo list goes too, so a cleared page cannot be brought back by Undo or Redo.
void CPage::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    shapes_.clear();
    redo_.clear();
}

std::unique_ptr<uint8_t[]> CPage::GetBits(int& width, int& height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width = 0;
    height = 0;
    if (!canvas_) return nullptr;
    Gdiplus::BitmapData data;
    Gdiplus::Rect whole(0, 0, static_cast<int>(canvas_->GetWidth()), static_cast<int>(canvas_->GetHeight()));
    if (canvas_->LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    const size_t bytes = static_cast<size_t>(data.Stride) * data.Height;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
    // Copied before UnlockBits, because Scan0 is valid only while the bits are locked.
    std::memcpy(copy.get(), data.Scan0, bytes);
    canvas_->UnlockBits(&data);
    width = static_cast<int>(data.Width);
    height = static_cast<int>(data.Height);
    return copy;
}

void CPage::SetLoadingImage(std::shared_ptr<Gdiplus::Image> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadingImage_ = std::move(image);
}

bool CPage::HasPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    return picture_ != nullptr;
}

bool CPage::HasCanvas() {
    std::lock_guard<std::mutex> lock(mutex_);
    return canvas_ != nullptr;
}

int CPage::CanvasWidth() {
    std::lock_guard<std::mutex> lock(mutex_);
    return canvas_ ? static_cast<int>(canvas_->GetWidth()) : 0;
}

int CPage::CanvasHeight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return canvas_ ? static_cast<int>(canvas_->GetHeight()) : 0;
}

size_t CPage::ShapeCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shapes_.size();
}

size_t CPage::RedoCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return redo_.size();
}

}  // namespace VKLiveWbss
