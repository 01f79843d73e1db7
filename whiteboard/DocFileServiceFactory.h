// Makes the document's courseware file service. The process's one document calls it once, when it is made.
#pragma once

#include <memory>

#include "IDocFileService.h"

namespace VKLiveWbss {

class CDoc;

// The courseware file service (DocNetwork) of the document.
std::unique_ptr<IDocFileService> MakeDocFileService(CDoc& doc);

}  // namespace VKLiveWbss
