// The toolkit loader module: brings the toolkit application up for the program (components, classes, resources,
// translation, real windows) and gives it the program's message loop.
//
// Threads: UI thread only.
#pragma once

#include <memory>

namespace toolkit {
class SApplication;
class IImgDecoderFactory;
}  // namespace toolkit

class ISoUILoader {
public:
    virtual ~ISoUILoader() = default;
    // Builds the toolkit application for the program instance; false (logged) when the render factory or the
    // program's resources are missing.
    virtual bool LoadApp(void* instance) = 0;
    // The application made by LoadApp, null before.
    virtual toolkit::SApplication* GetApp() = 0;
    // The PNG picture decoder made by the module's Load (null when its component is missing).
    virtual toolkit::IImgDecoderFactory* GetPngDecoder() = 0;
};
