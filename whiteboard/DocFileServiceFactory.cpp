// The file service factory: the document's courseware file service is the DocNetwork.
#include "DocFileServiceFactory.h"

#include "DocNetwork.h"

namespace VKLiveWbss {

std::unique_ptr<IDocFileService> MakeDocFileService(CDoc& doc) { return std::make_unique<DocNetwork>(doc); }

}  // namespace VKLiveWbss
