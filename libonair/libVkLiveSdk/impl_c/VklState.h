// The C API's process-wide state that its tests reach: where VKL_CreateInstance takes the SDK object from. The
// library takes the process's SDK object (VelkanLiveSDK::getInstance); a test program of the C layer hands it an
// object of its own before its first VKL_CreateInstance.
#pragma once

namespace NS_VelkanliveSdk {
class VelkanLiveSDK;
}

namespace vkl_c {

using InstanceSource = NS_VelkanliveSdk::VelkanLiveSDK* (*)();

// Replaces the source of the SDK object; null restores VelkanLiveSDK::getInstance.
void SetInstanceSource(InstanceSource source);

}  // namespace vkl_c
