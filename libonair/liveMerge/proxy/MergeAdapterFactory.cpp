// The media-vendor layer's adapter factory: the library's own maker, or one a test installed.
#include "liveMerge/proxy/MergeAdapterFactory.h"

#include <mutex>

#include "liveMerge/impl_zego/CVKLiveAPI_Zego.h"

namespace VKLiveMergeProxy {
namespace {

std::mutex& MakerMutex() {
    static std::mutex mutex;
    return mutex;
}

MergeAdapterMaker& InstalledMaker() {
    static MergeAdapterMaker maker;
    return maker;
}

// The library's own adapter: the Zego adapter.
std::unique_ptr<VKLiveMerge::iVKLiveAPI> MakeLibraryAdapter() {
    return std::make_unique<VKLiveMergeInter::CVKLiveAPI_Zego>();
}

}  // namespace

std::unique_ptr<VKLiveMerge::iVKLiveAPI> MakeMergeAdapter() {
    MergeAdapterMaker maker;
    {
        std::lock_guard<std::mutex> lock(MakerMutex());
        maker = InstalledMaker();
    }
    return maker ? maker() : MakeLibraryAdapter();
}

namespace test {

void SetMergeAdapterMaker(MergeAdapterMaker maker) {
    std::lock_guard<std::mutex> lock(MakerMutex());
    InstalledMaker() = std::move(maker);
}

}  // namespace test

}  // namespace VKLiveMergeProxy
