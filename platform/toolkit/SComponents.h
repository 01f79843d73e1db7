// The layer's components, made by library name through one creation entry in place of loading component libraries:
// "render-gdi" (render factory), "imgdecoder-gdip" and "imgdecoder-png" (picture decoders), "translator" (the
// translator manager) and "soui-sys-resource" (the built-in system resources). Tests remove an entry to stand for a
// missing library.
// Any thread; entries are changed on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/IImgDecoderFactory.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/IResProvider.h"
#include "toolkit/ITranslator.h"
#include "toolkit/STranslator.h"

namespace toolkit {

// The translator manager component: installed languages, asked in installation order.
class STranslatorMgr : public ITranslator {
public:
    void InstallLanguage(std::shared_ptr<STranslator> language);
    size_t LanguageCount() const { return languages_.size(); }
    bool tr(const std::wstring& text, const std::wstring& context, std::wstring* out) const override;

private:
    std::vector<std::shared_ptr<STranslator>> languages_;
};

// Decodes with platform/gdi (libjpeg-turbo, libpng, giflib, its own BMP reader); the PNG decoder refuses anything
// that is not a PNG.
class SImgDecoderFactory : public IImgDecoderFactory {
public:
    explicit SImgDecoderFactory(bool pngOnly) : pngOnly_(pngOnly) {}
    std::shared_ptr<IBitmap> Decode(const uint8_t* data, size_t size) override;

private:
    bool pngOnly_;
};

// One made component; the pointer that matches its kind is set.
struct Component {
    std::shared_ptr<IRenderFactory> render;
    std::shared_ptr<IImgDecoderFactory> decoder;
    std::shared_ptr<STranslatorMgr> translator;
    std::shared_ptr<IResProvider> resources;
};

using ComponentCreator = std::function<Component()>;

class SComponents {
public:
    // The creation entry of a library name ("render-gdi", "imgdecoder-png.dll" ...); empty when there is none.
    static ComponentCreator Find(const std::string& libName);
    static void Register(const std::string& libName, ComponentCreator creator);
    static bool Remove(const std::string& libName);
    // Puts the layer's own entries back.
    static void Reset();
};

}  // namespace toolkit
