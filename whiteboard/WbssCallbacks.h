// The whiteboard's callback types. Texts are UTF-8; code 0 is success.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "WbssDocData.h"

using WbssResultCallback = std::function<void(int code, std::string message)>;
using WbssDocListCallback = std::function<void(int code, std::string message, std::vector<WbssDocData*> records)>;
// A rendered page: width × height pixels, rows top-down, 4 × width bytes a row, bytes B, G, R, A (straight alpha).
// Width 0, height 0 and null pixels when the document closes. The pixels live only for the call.
using WbssFrameCallback = std::function<void(int width, int height, void* pixels)>;
using WbssProgressCallback = std::function<void(int code, std::string message, int percent, void* userData)>;
using WbssDetailCallback =
    std::function<void(int code, std::string message, int status, std::vector<std::string> pageUrls)>;
