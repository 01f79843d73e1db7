// Makes the document's courseware file service. The process's one document calls it once, when it is made.
#pragma once

#include <memory>

#include "IDocFileService.h"

namespace VKLiveWbss {

class CDoc;

// Null while the library is built without a file service (the document then works only with boards and the records
// that Init hands it).
std::unique_ptr<IDocFileService> MakeDocFileService(CDoc& doc);

}  // namespace VKLiveWbss
