/* A C program's use of the SDK's C functions, compiled as C: create, init, uninit and destroy, with the SDK events
   recorded. The C++ tests call the two functions below. */
#include <stddef.h>
#include <string.h>

#include "libVkLiveSdk/impl_c/VklApi.h"

#define MAX_EVENTS 8

struct Events {
    int count;
    int event[MAX_EVENTS];
    int code[MAX_EVENTS];
    void* userData[MAX_EVENTS];
};

static void OnSdkEvent(int event, int code, const char* text, void* userData) {
    struct Events* events = (struct Events*)userData;
    (void)text;
    if (events->count < MAX_EVENTS) {
        events->event[events->count] = event;
        events->code[events->count] = code;
        events->userData[events->count] = userData;
        ++events->count;
    }
}

/* 0 when every step answered as expected (the SDK object completes init and uninit at once with 0), else the number
   of the step that did not. */
int vkl_c_lifecycle(void) {
    static struct Events events;
    VKL_InitInfo info;
    memset(&events, 0, sizeof(events));
    if (VKL_CreateInstance() != 0) return 1;
    VKL_SetSdkEventCallback(OnSdkEvent, &events);
    memset(&info, 0, sizeof(info));
    info.env = 2;
    strcpy(info.aId, "app1");
    strcpy(info.uId, "u1");
    strcpy(info.key, "secret-key");
    strcpy(info.acc, "acct");
    VKL_Init(&info);
    if (events.count != 1 || events.event[0] != VKL_SDK_EVENT_INIT || events.code[0] != 0) return 2;
    if (events.userData[0] != &events) return 3;
    VKL_Uninit();
    if (events.count != 2 || events.event[1] != VKL_SDK_EVENT_UNINIT || events.code[1] != 0) return 4;
    VKL_Distroy();
    /* The device functions need the device instance, which VKL_Distroy cleared. */
    if (VKL_GetDeviceState("cam1") != 4) return 5;
    VKL_SetSdkEventCallback(NULL, NULL);
    return 0;
}

/* The records' sizes and offsets as a C compiler lays them out, in the order the C++ test lists them. */
void vkl_c_layout(size_t* out) {
    out[0] = sizeof(VKL_InitInfo);
    out[1] = offsetof(VKL_InitInfo, acc);
    out[2] = sizeof(VKL_RoomInfo);
    out[3] = offsetof(VKL_RoomInfo, reserved);
    out[4] = offsetof(VKL_RoomInfo, liveSubject);
    out[5] = sizeof(VKL_DeviceInfo);
    out[6] = offsetof(VKL_DeviceInfo, type);
    out[7] = sizeof(VKL_StreamInfo);
    out[8] = offsetof(VKL_StreamInfo, hasAudio);
    out[9] = offsetof(VKL_StreamInfo, mainSub);
    out[10] = sizeof(VKL_IMSender);
    out[11] = offsetof(VKL_CustomMessage, desc);
    out[12] = sizeof(VKL_GroupReport);
    out[13] = sizeof(VKL_GroupTips);
    out[14] = sizeof(VKL_VideoFrame);
    out[15] = offsetof(VKL_VideoFrame, data);
    out[16] = sizeof(VKL_AudioFrame);
}
