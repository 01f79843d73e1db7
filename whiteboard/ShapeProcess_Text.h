// Tool 6, text: takes no mouse message; the document places the entered text (IDoc::AddText).
//
// Threads: UI thread.
#pragma once

#include "ShapeProcess.h"

namespace VKLiveWbss {

class ShapeProcess_Text : public ShapeProcess {
public:
    using ShapeProcess::ShapeProcess;
};

}  // namespace VKLiveWbss
