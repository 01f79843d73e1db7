// The toolkit loader module: brings the toolkit application up for the program and gives it the program's message
// loop.
//
// Threads: UI thread only.
#pragma once

namespace toolkit {
class SApplication;
}

class ISoUILoader {
public:
    virtual ~ISoUILoader() = default;
    // Builds the toolkit application for the program instance; always answers true.
    virtual bool LoadApp(void* instance) = 0;
    // The application made by LoadApp, null before.
    virtual toolkit::SApplication* GetApp() = 0;
};
