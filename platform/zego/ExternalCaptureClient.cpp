// The external capture client: conversion of pushed frames and their hand-over to the channel.
#include "zego/ExternalCaptureClient.h"

#include "zego/ZegoTypes.h"

namespace zego {

ExternalCaptureClient::ExternalCaptureClient(Sink sink) : sink_(std::move(sink)) {}

void ExternalCaptureClient::OnIncomingCapturedData(const char* data, int length, const AVE::VideoCaptureFormat& format,
                                                   unsigned long long referenceTime, unsigned int referenceTimeScale) {
    session_.WhileActive([&] {
        std::shared_ptr<I420Frame> frame = Convert(data, length, format);
        if (!frame) {
            return;
        }
        frame->timestampMs = referenceTimeScale == 0 ? referenceTime : referenceTime * 1000 / referenceTimeScale;
        sink_(std::move(frame));
    });
}

void ExternalCaptureClient::OnCaptureError(int) {}

void ExternalCaptureClient::SetFrameMode(int) {}

std::shared_ptr<I420Frame> ExternalCaptureClient::Convert(const char* data, int length,
                                                          const AVE::VideoCaptureFormat& format) {
    const int width = format.width;
    const int height = format.height;
    if (data == nullptr || length <= 0 || width < 1 || height < 1) {
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const auto available = static_cast<size_t>(length);
    if (format.pixelFormat == ZEGO::AV::kPixelFormatBGRA) {
        const int stride = format.strides[0] > 0 ? format.strides[0] : width * 4;
        if (available < static_cast<size_t>(stride) * height) {
            return nullptr;
        }
        return I420Frame::FromBgra(bytes, stride, width, height);
    }
    if (format.pixelFormat != ZEGO::AV::kPixelFormatI420) {
        return nullptr;
    }
    const int chromaHeight = (height + 1) / 2;
    const int yStride = format.strides[0] > 0 ? format.strides[0] : width;
    const int uStride = format.strides[1] > 0 ? format.strides[1] : (width + 1) / 2;
    const int vStride = format.strides[2] > 0 ? format.strides[2] : (width + 1) / 2;
    const size_t uAt = static_cast<size_t>(yStride) * height;
    const size_t vAt = uAt + static_cast<size_t>(uStride) * chromaHeight;
    if (available < vAt + static_cast<size_t>(vStride) * chromaHeight) {
        return nullptr;
    }
    return I420Frame::FromPlanes(bytes, yStride, bytes + uAt, uStride, bytes + vAt, vStride, width, height);
}

}  // namespace zego
