// The audio/video service's local camera: listing, the three opens (shown, preview-only, hidden) and the two closes,
// with their refusals while a camera operation runs, the camera state and events, the device-id rule of the opens
// and the blanking of a hidden camera's frames.
#include <libyuv/planar_functions.h>

#include "Module/InvokeResult.h"
#include "Service/AV/AVFirstAnswer.h"
#include "Service/AV/AVFrameCheck.h"
#include "Service/AV/AVService.h"
#include "Util/Log.h"

namespace {

constexpr char kTag[] = "AVService";
constexpr char kLogEntry[] = "%s|Enter. device_id = %s, flag = %s, m_rmState = %s, m_cameraState = %s";
constexpr char kLogProxy[] = "%s|cbProxy. code = %d, msg = %s, device_id = %s";
constexpr char kLogDispatch[] = "%s|cbProxy|Dispatch. code = %d, msg = %s, m_cameraState = %s";
constexpr char kLogCloseEntry[] = "%s|Enter. m_rmState = %s, m_cameraState = %s";
constexpr char kLogCloseProxy[] = "%s|cbProxy. code = %d, msg = %s";
constexpr char kLogHideEnter[] =
    "ExecuteOpenCameraWithHide->%s->Enter. device_id = %s, flag = %s, m_rmState = %s, m_cameraState = %s";
constexpr char kLogHideLeave[] = "ExecuteOpenCameraWithHide->%s->Leave. code = %d, msg = %s, device_id = %s";
constexpr char kLogList[] = "%s|Dispatch. %d devices";

constexpr char kTextCameraIsOpen[] = "camera is open";
constexpr char kTextCameraNotOpen[] = "camera is not open";
constexpr char kTextCameraBlocking[] = "camera operator is blocking";
constexpr char kTextCameraListEmpty[] = "camera list is empty";
constexpr char kTextMicListEmpty[] = "mic list is empty";
constexpr char kTextNotImpl[] = "not impl";

constexpr int kBlocking = -9999;
// Given by the opens when there is no current device manager to call.
constexpr int kNotImpl = 9102;
// Black in YUV is zero luma with both chroma planes at their neutral middle, 128. Zero chroma
// would tint the picture green.
constexpr uint8_t kBlackY = 0;
constexpr uint8_t kBlackUV = 128;

// Kept at file scope because the callback ignores its user data and so has no service object to
// hold it; all hidden frames share it.
AVFrameLogPacer g_hiddenFrames;  // HideCameraPreTreatmentCallback

const char* YesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

// One camera operation: its name in the log, its answer while the camera is blocking and the manager operation it
// calls.
struct AVService::CameraOp {
    const char* name;
    const char* blockingText;
    // An entry sets either open or close and leaves the other null. OpenCameraOp calls through
    // open and CloseCameraOp through close without testing them, so an entry must go to the
    // function of its kind.
    void (AVDeviceMgrBase::*open)(const std::string&, bool, CameraCallback) = nullptr;
    void (AVDeviceMgrBase::*close)(ResultCallback) = nullptr;
    // Read by the opens only; a successful close resets the size whatever this says.
    bool resetsSize = true;  // a success resets the last local camera frame size to 0 × 0
};

namespace {

using CameraOp = AVService::CameraOp;

// These entries must live as long as the program: the answer callbacks and posted tasks capture
// them by reference and run after the opening or closing call has returned.
const CameraOp kOpenCamera{
    .name = "OpenCamera", .blockingText = "camera operation is block", .open = &AVDeviceMgrBase::OpenCamera};
const CameraOp kOpenCamera2{
    .name = "OpenCamera2", .blockingText = "camera operator is blocking", .open = &AVDeviceMgrBase::OpenCamera2};
// A hidden camera keeps the last frame size: its first frame tells the UI of a size only when it is new.
const CameraOp kOpenCameraWithHide{.name = "OpenCameraWithHide",
                                   .blockingText = "camera is blocking",
                                   .open = &AVDeviceMgrBase::OpenCameraWithHide,
                                   .resetsSize = false};
const CameraOp kCloseCamera{
    .name = "_CloseCamera", .blockingText = kTextCameraBlocking, .close = &AVDeviceMgrBase::CloseCamera};
const CameraOp kCloseCamera2{
    .name = "CloseCamera2", .blockingText = kTextCameraBlocking, .close = &AVDeviceMgrBase::CloseCamera2};

}  // namespace

// Gives the manager an id whose last character is a NUL counted in the string's length: "cam1"
// with 4 characters becomes 5. An id that already ends in NUL is not extended again, and an empty
// one stays empty.
std::string NormalizeDeviceId(const std::string& id) {
    if (id.empty() || id.back() == '\0') return id;
    std::string normalized = id;
    normalized.push_back('\0');
    return normalized;
}

// Undoes NormalizeDeviceId for the caller by cutting at the first NUL. Without a NUL, find returns
// npos and substr keeps the whole id.
std::string CallerDeviceId(const std::string& id) { return id.substr(0, id.find('\0')); }

// ----- listing

void AVService::GetCameraList(ResultCallback done) { GetDeviceList(true, std::move(done)); }

// Serves cameras and microphones alike: the manager is asked in a task posted with PostAv, and its
// list comes back to the caller through PostUi.
void AVService::GetDeviceList(bool cameras, ResultCallback done) {
    const char* name = cameras ? "GetCameraList" : "GetMicList";
    PostAv([this, cameras, name, done] {
        DeviceListCallback deliver = [this, cameras, name, done](std::list<AVDeviceInfo>& list) {
            // Capturing list by value copies it, so the UI task does not depend on the manager's
            // list still existing.
            PostUi([this, cameras, name, done, list] {
                VKLOG_INFO(kTag, kLogList, name, static_cast<int>(list.size()));
                // An empty list is reported as -1, yet the list event below is still raised with
                // it, so listeners can drop devices they showed before.
                if (list.empty()) {
                    InvokeResult(done, -1, cameras ? kTextCameraListEmpty : kTextMicListEmpty);
                } else {
                    InvokeResult(done, 0, "");
                }
                if (cameras) {
                    OnCameraList(list);
                } else {
                    OnMicList(list);
                }
            });
        };
        // The manager is read when the task runs, not when the list was requested. Without one, an
        // empty list takes the normal path and the caller gets -1; it needs a named variable
        // because deliver takes a non-const reference.
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        if (manager == nullptr) {
            std::list<AVDeviceInfo> none;
            deliver(none);
            return;
        }
        if (cameras) {
            manager->GetCameraList(deliver);
        } else {
            manager->GetMicList(deliver);
        }
    });
}

// ----- opening

void AVService::OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) {
    OpenCameraOp(kOpenCamera, cameraId, flag, std::move(done));
}

void AVService::OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) {
    OpenCameraOp(kOpenCamera2, cameraId, flag, std::move(done));
}

// Numbers each call so that its Enter and Leave log lines can be paired when several calls
// overlap.
void AVService::OpenCameraWithHide(const std::string& cameraId, bool flag, CameraCallback done) {
    const std::string number = std::to_string(++operationCounter_);
    VKLOG_INFO(kTag, kLogHideEnter, number.c_str(), cameraId.c_str(), YesNo(flag), RoomStateName(rmState_.load()),
               DeviceStateName(cameraState_));
    // Wraps the caller's callback, so the Leave line is also written for the immediate refusals in
    // OpenCameraOp and when the caller passed no callback.
    CameraCallback leave = [number, done](int code, std::string text, std::string id) {
        VKLOG_INFO(kTag, kLogHideLeave, number.c_str(), code, text.c_str(), id.c_str());
        if (done) done(code, std::move(text), std::move(id));
    };
    OpenCameraOp(kOpenCameraWithHide, cameraId, flag, std::move(leave));
}

// Shared path of the three opens. The state goes to blocking at once, the manager is called in an
// AV task, and its answer returns through the proxy to a UI task that sets the final state. The
// room state is only logged, so a camera can be opened outside a room.
void AVService::OpenCameraOp(const CameraOp& op, const std::string& cameraId, bool flag, CameraCallback done) {
    VKLOG_INFO(kTag, kLogEntry, op.name, cameraId.c_str(), YesNo(flag), RoomStateName(rmState_.load()),
               DeviceStateName(cameraState_));
    if (cameraState_ == AV_DEVICE_BLOCKING) {
        if (done) done(kBlocking, op.blockingText, cameraId);
        return;
    }
    // The requested id is not compared with the open camera, so changing to another one takes a
    // close first.
    if (cameraState_ == AV_DEVICE_OPEN) {
        if (done) done(0, kTextCameraIsOpen, cameraId);
        return;
    }
    // Set before the AV task is posted, so a second open arriving before that task runs is already
    // refused.
    const int last = cameraState_;
    cameraState_ = AV_DEVICE_BLOCKING;
    CameraCallback proxy = FirstAnswerOnly(
        op.name, CameraCallback([this, &op, last, done](int code, std::string text, std::string id) {
            if (code != 0) {
                VKLOG_ERROR(kTag, kLogProxy, op.name, code, text.c_str(), id.c_str());
            } else {
                VKLOG_INFO(kTag, kLogProxy, op.name, code, text.c_str(), id.c_str());
            }
            // Done in the answer itself instead of waiting for the UI task. The sizes are atomics,
            // so they can be stored from here.
            if (code == 0 && op.resetsSize) {
                lastFrameWidth_.store(0);
                lastFrameHeight_.store(0);
            }
            // The id is cut back to the caller's form: an open of "cam1" is answered with "cam1",
            // even if the manager returns it with the added NUL.
            PostUi([this, &op, last, done, code, text = std::move(text), id = CallerDeviceId(id)] {
                if (code != 0) {
                    cameraState_ = last;
                } else {
                    cameraState_ = AV_DEVICE_OPEN;
                }
                VKLOG_INFO(kTag, kLogDispatch, op.name, code, text.c_str(), DeviceStateName(cameraState_));
                if (done) done(code, text, id);
                // Raised only on success and after the caller's result; CloseCameraOp uses the
                // opposite order.
                if (code == 0) OnDeviceOpened(AV_DEV_LOCAL_CAMERA);
            });
        }));
    PostAv([this, &op, cameraId, flag, proxy] {
        AVDeviceMgrBase* manager = curDeviceMgr_.load();
        // The missing manager is answered through the proxy, not through done, because the proxy's
        // UI task also takes cameraState_ out of blocking. Calling done alone would leave later
        // opens refused.
        if (manager == nullptr) {
            proxy(kNotImpl, kTextNotImpl, cameraId);
            return;
        }
        (manager->*op.open)(NormalizeDeviceId(cameraId), flag, proxy);
    });
}

// ----- closing

void AVService::CloseCamera(ResultCallback done) {
    // Waits, in 50 ms steps, while another camera operation is in flight.
    RetryWhileBlocking([this](ResultCallback once) { CloseCameraOp(kCloseCamera, std::move(once)); }, std::move(done));
}

// Makes one attempt without waiting, so a caller gets kBlocking straight away while another camera
// operation runs.
void AVService::CloseCamera2(ResultCallback done) { CloseCameraOp(kCloseCamera2, std::move(done)); }

// Shared path of both closes, with the same blocking and restore scheme as OpenCameraOp. A camera
// that is already closed answers 0 without a manager call or event.
void AVService::CloseCameraOp(const CameraOp& op, ResultCallback done) {
    VKLOG_INFO(kTag, kLogCloseEntry, op.name, RoomStateName(rmState_.load()), DeviceStateName(cameraState_));
    if (cameraState_ == AV_DEVICE_BLOCKING) {
        InvokeResult(done, kBlocking, op.blockingText);
        return;
    }
    if (cameraState_ == AV_DEVICE_CLOSE) {
        InvokeResult(done, 0, kTextCameraNotOpen);
        return;
    }
    const int last = cameraState_;
    cameraState_ = AV_DEVICE_BLOCKING;
    ResultCallback proxy = FirstAnswerOnly(
        op.name, ResultCallback([this, &op, last, done](int code, std::string text) {
            if (code != 0) {
                VKLOG_ERROR(kTag, kLogCloseProxy, op.name, code, text.c_str());
            } else {
                VKLOG_INFO(kTag, kLogCloseProxy, op.name, code, text.c_str());
                // Forgets the last size, so the next camera does not start from the size of the
                // one just closed.
                lastFrameWidth_.store(0);
                lastFrameHeight_.store(0);
            }
            PostUi([this, &op, last, done, code, text = std::move(text)] {
                // The camera counts as it did before the attempt, so another close is accepted.
                if (code != 0) {
                    cameraState_ = last;
                    VKLOG_INFO(kTag, kLogDispatch, op.name, code, text.c_str(), DeviceStateName(cameraState_));
                    InvokeResult(done, code, text);
                    return;
                }
                cameraState_ = AV_DEVICE_CLOSE;
                VKLOG_INFO(kTag, kLogDispatch, op.name, code, text.c_str(), DeviceStateName(cameraState_));
                // Listeners hear of the closed device before the caller gets its result.
                OnDeviceClosed(AV_DEV_LOCAL_CAMERA);
                InvokeResult(done, 0, text);
            });
        }));
    OnCurrentManager(proxy,
                     [&op](AVDeviceMgrBase& manager, const ResultCallback& answer) { (manager.*op.close)(answer); });
}

// ----- the camera's frames

void AVService::CameraPreTreatmentCallback(NS_VelkanliveSdk::VideoFrame* frame, void*, void* userData) {
    // The filters work on the SDK's frame before the SDK sends or shows it.
    if (auto* service = static_cast<AVService*>(userData)) service->RunFilterChain(frame);
}

// Overwrites the SDK's frame in place, so what the SDK goes on to use is black at the same size.
// Frames that AcceptFrame turns down are left untouched.
void AVService::HideCameraPreTreatmentCallback(NS_VelkanliveSdk::VideoFrame* frame, void*, void*) {
    if (!AcceptFrame(frame, g_hiddenFrames, "HideCameraPreTreatmentCallback")) return;
    const AVI420Planes planes = I420PlanesOf(frame);
    // The rectangle is given in luma pixels from the top left corner and libyuv halves it for
    // chroma: a 640 × 480 frame fills 640 × 480 in Y and 320 × 240 in each of U and V. Both chroma
    // planes use the same stride.
    libyuv::I420Rect(planes.y, planes.yStride, planes.u, planes.uvStride, planes.v, planes.uvStride, 0, 0, frame->width,
                     frame->height, kBlackY, kBlackUV, kBlackUV);
}
