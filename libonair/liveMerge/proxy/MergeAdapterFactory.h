// Where the merge proxy gets its vendor adapter: the one factory of the media-vendor layer. It makes the Zego
// adapter (liveMerge/impl_zego/CVKLiveAPI_Zego.h). Tests and the room engine's tests install a maker of their own
// (a scripted adapter).
//
// Threads: any thread; installing a maker while a proxy is being made is the installer's race to avoid.
#pragma once

#include <functional>
#include <memory>

#include "liveMerge/proxy/iVKLiveAPI.h"

namespace VKLiveMergeProxy {

using MergeAdapterMaker = std::function<std::unique_ptr<VKLiveMerge::iVKLiveAPI>()>;

// A new vendor adapter for a proxy (a maker a test installed may answer null).
std::unique_ptr<VKLiveMerge::iVKLiveAPI> MakeMergeAdapter();

namespace test {
// Makes MakeMergeAdapter use `maker`; a null maker restores the library's own.
void SetMergeAdapterMaker(MergeAdapterMaker maker);
}  // namespace test

}  // namespace VKLiveMergeProxy
