// The VKL::AVCORE calls: each is served by the hub's own client; the dump hooks go to the hub's recorder.
#include "avcore/AvCore.h"

#include "avcore/AvCoreHub.h"

namespace VKL::AVCORE {
namespace {

// Passes each call of the library's flat interface to the one client held by the process-wide hub,
// so no state is kept here and the client's result is returned as it is. The dump hooks take
// another path: they pack their arguments into a record and give it to the hub's Dump, never
// reaching the client. Null names and null or empty data become empty strings on that path.
avcore::AvCoreClient& Client() { return avcore::AvCoreHub::Instance().Client(); }

// Copies the bytes, so a record stays valid after the caller reuses its buffer. Null data and zero
// or negative sizes give an empty string, which also keeps a negative size from turning into a
// huge size_t.
std::string Bytes(const uint8_t* data, int64_t size) {
    if (data == nullptr || size <= 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

// Hands Dump a function that builds the record, not the record itself. The function refers to
// these arguments by reference, so it must run before Dump returns.
void DumpPcm(const char* hook, const char* name, int sourceKind, const uint8_t* data, int length) {
    avcore::AvCoreHub::Instance().Dump([&] {
        avcore::DumpRecord record;
        record.hook = hook;
        // A std::string must not be built from a null pointer, so a missing name is recorded as
        // empty.
        record.name = name != nullptr ? name : "";
        record.sourceKind = sourceKind;
        record.bytes = Bytes(data, length);
        return record;
    });
}

// The picture counterpart of DumpPcm. It gets no byte count from the hook and works it out from
// the size and depth, so `data` must hold the whole picture.
void DumpFrame(const char* hook, const char* name, int sourceKind, int stage, const uint8_t* data, int width,
               int height, int bitsPerPixel) {
    avcore::AvCoreHub::Instance().Dump([&] {
        avcore::DumpRecord record;
        record.hook = hook;
        record.name = name != nullptr ? name : "";
        record.sourceKind = sourceKind;
        record.stage = stage;
        record.width = width;
        record.height = height;
        record.bitsPerPixel = bitsPerPixel;
        // Widened to 64 bits before multiplying, so large sizes do not overflow an int. Rows are
        // taken as packed without padding: 640 x 480 at 12 bits gives 460800 bytes.
        record.bytes = Bytes(data, static_cast<int64_t>(width) * height * bitsPerPixel / 8);
        return record;
    });
}

// I420 has 8 bits of luma per pixel and two chroma planes at a quarter of the resolution, which
// add 2 bits each.
constexpr int kI420Bits = 12;
// Recorded for the hooks that have no stage parameter, so their records differ from those of a
// stage 0.
constexpr int kNoStage = -1;

}  // namespace

int SetRoomCallback(IRoomCallback* callback) { return Client().SetRoomCallback(callback); }
int SetPlayerCallback(IPlayerCallback* callback) { return Client().SetPlayerCallback(callback); }
int SetPublisherCallback(IPublisherCallback* callback) { return Client().SetPublisherCallback(callback); }
int SetRenderCallback(IRenderCallback* callback) { return Client().SetRenderCallback(callback); }
int Init(int version, const char* server, int length) { return Client().Init(version, server, length); }
int UnInit() { return Client().UnInit(); }
int SetLogDir(const char* folder) { return Client().SetLogDir(folder); }
int EnableAACCodec(bool enable) { return Client().EnableAACCodec(enable); }
int SetServerInfo(const char* servers, const char* operatorText) {
    return Client().SetServerInfo(servers, operatorText);
}
int LoginRoom(uint32_t roomId, uint32_t streamId, int mode, int role) {
    return Client().LoginRoom(roomId, streamId, mode, role);
}
int LogoutRoom() { return Client().LogoutRoom(); }
int EnableExternalCapture(const char* hash, int kinds, int on) {
    return Client().EnableExternalCapture(hash, kinds, on);
}
int SetExternalVideoParam(const char* hash, int kinds, ExternalVideoParam param) {
    return Client().SetExternalVideoParam(hash, kinds, param);
}
int SetExternalAudioParam(const char* hash, int kinds, ExternalAudioParam param) {
    return Client().SetExternalAudioParam(hash, kinds, param);
}
// The timestamp and the last argument are accepted for the signature's sake and dropped; the
// client stamps each frame with its own clock.
int SendExternalVideoData(const char* hash, double, const uint8_t* data, int size, int) {
    return Client().SendExternalVideoData(hash, data, size);
}
// Drops the same two arguments as the video call.
int SendExternalAudioData(const char* hash, double, const uint8_t* pcm, int length, int) {
    return Client().SendExternalAudioData(hash, pcm, length);
}
int StartPublishExternal(uint32_t streamId, int kinds, const char* devices, int joinLiveMark, const char* url) {
    return Client().StartPublishExternal(streamId, kinds, devices, joinLiveMark, url);
}
int StopPublish(uint32_t streamId) { return Client().StopPublish(streamId); }
// Pause and resume share one client method; the last argument tells them apart.
int PausePublish(uint32_t streamId, int flag) { return Client().PausePublish(streamId, flag, true); }
int ResumePublish(uint32_t streamId, int flag) { return Client().PausePublish(streamId, flag, false); }
int GetAVgetQosQuality(uint32_t streamId, int* fps, int* kbps) {
    return Client().GetAVgetQosQuality(streamId, fps, kbps);
}
int setRcInfo(int32_t value) { return Client().SetRcInfo(value); }
int sendLiveMessage(const unsigned char* id, const char* data, int size) {
    return Client().SendLiveMessage(id, data, size);
}
int StartPlay(uint32_t streamId, int reserved, IRenderCallback* render) {
    return Client().StartPlay(streamId, reserved, render);
}
int StopPlay(uint32_t streamId) { return Client().StopPlay(streamId); }
int SetDeviceVolume(int device, uint32_t streamId, int volume) {
    return Client().SetDeviceVolume(device, streamId, volume);
}
// Volume and error share the return value, so test the sign before using it.
int GetDeviceVolume(int device, uint32_t streamId) { return Client().GetDeviceVolume(device, streamId); }

// Each hook passes its own name as text, which is how a recorder tells the hooks apart. Keep the
// two in step when renaming.
void save_LM_pcm_res_prev(const char* name, int sourceKind, const uint8_t* data, int length) {
    DumpPcm("save_LM_pcm_res_prev", name, sourceKind, data, length);
}
void save_LM_pcm_res_after(const char* name, int sourceKind, const uint8_t* data, int length) {
    DumpPcm("save_LM_pcm_res_after", name, sourceKind, data, length);
}
void save_LM_2_i420_frame(const char* name, int sourceKind, const uint8_t* data, int width, int height) {
    DumpFrame("save_LM_2_i420_frame", name, sourceKind, kNoStage, data, width, height, kI420Bits);
}
void save_LM_scale_i420_frame(const char* name, int sourceKind, const uint8_t* data, int width, int height) {
    DumpFrame("save_LM_scale_i420_frame", name, sourceKind, kNoStage, data, width, height, kI420Bits);
}
void save_LM_cb_i420_buf(const char* name, int sourceKind, const uint8_t* data, int width, int height) {
    DumpFrame("save_LM_cb_i420_buf", name, sourceKind, kNoStage, data, width, height, kI420Bits);
}
// Unlike the three I420 hooks above, this one is given a stage by its caller and records it.
void save_cb_ui_i420_buf(const char* name, int sourceKind, int stage, const uint8_t* data, int width, int height) {
    DumpFrame("save_cb_ui_i420_buf", name, sourceKind, stage, data, width, height, kI420Bits);
}
// The depth comes from the caller here, so the byte count follows it: 4 x 2 pixels at 24 bits give
// 24 bytes.
void save_cb_ui_bmp_buf(const char* name, int sourceKind, int stage, const uint8_t* data, int width, int height,
                        int bitsPerPixel) {
    DumpFrame("save_cb_ui_bmp_buf", name, sourceKind, stage, data, width, height, bitsPerPixel);
}

}  // namespace VKL::AVCORE
