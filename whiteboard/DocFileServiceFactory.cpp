// The file service factory: the courseware service replaces this body with its DocNetwork.
#include "DocFileServiceFactory.h"

namespace VKLiveWbss {

std::unique_ptr<IDocFileService> MakeDocFileService(CDoc&) { return nullptr; }

}  // namespace VKLiveWbss
