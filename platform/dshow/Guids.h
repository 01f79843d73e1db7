// GUIDs of the DirectShow stand-in: media major types, subtypes and format types, pin and device categories, the
// property sets and mediums, and the classes CoCreateInstance knows (dshow/ComClasses.h). Values the real system
// fixes are kept; the rest (analog video, the property pages) are the layer's own.
//
// Threads: constants only. Each is an internal constant of the including file (no shared symbol).
#pragma once

#include <cstdint>

#include "dshow/DShowBase.h"

namespace dshow {

// A four-character code as DirectShow stores it: the first character in the lowest byte.
constexpr uint32_t MakeFourcc(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | (uint32_t(uint8_t(code[1])) << 8) | (uint32_t(uint8_t(code[2])) << 16) |
           (uint32_t(uint8_t(code[3])) << 24);
}
// The media subtype of a four-character code, {code-0000-0010-8000-00AA00389B71}.
constexpr GUID FourccSubtype(uint32_t fourcc) {
    GUID guid = GuidOf("00000000-0000-0010-8000-00AA00389B71");
    guid.data1 = fourcc;
    return guid;
}

// Major types.
constexpr GUID MEDIATYPE_Video = GuidOf("73646976-0000-0010-8000-00AA00389B71");
constexpr GUID MEDIATYPE_Audio = GuidOf("73647561-0000-0010-8000-00AA00389B71");
constexpr GUID MEDIATYPE_AnalogVideo = GuidOf("0482DDE1-7817-11CF-8A03-00AA006ECB65");
constexpr GUID MEDIATYPE_Stream = GuidOf("E436EB83-524F-11CE-9F53-0020AF0BA770");
constexpr GUID MEDIASUBTYPE_MPEG2_TRANSPORT = GuidOf("E06D8023-DB46-11CF-B4D1-00805F6CBBEA");

// Subtypes.
constexpr GUID MEDIASUBTYPE_RGB24 = GuidOf("E436EB7D-524F-11CE-9F53-0020AF0BA770");
constexpr GUID MEDIASUBTYPE_RGB32 = GuidOf("E436EB7E-524F-11CE-9F53-0020AF0BA770");
constexpr GUID MEDIASUBTYPE_ARGB32 = GuidOf("773C9AC0-3274-11D0-B724-00AA006C1A01");
constexpr GUID MEDIASUBTYPE_I420 = FourccSubtype(MakeFourcc("I420"));
constexpr GUID MEDIASUBTYPE_IYUV = FourccSubtype(MakeFourcc("IYUV"));
constexpr GUID MEDIASUBTYPE_YV12 = FourccSubtype(MakeFourcc("YV12"));
constexpr GUID MEDIASUBTYPE_NV12 = FourccSubtype(MakeFourcc("NV12"));
constexpr GUID MEDIASUBTYPE_Y800 = FourccSubtype(MakeFourcc("Y800"));
constexpr GUID MEDIASUBTYPE_YVYU = FourccSubtype(MakeFourcc("YVYU"));
constexpr GUID MEDIASUBTYPE_YUY2 = FourccSubtype(MakeFourcc("YUY2"));
constexpr GUID MEDIASUBTYPE_UYVY = FourccSubtype(MakeFourcc("UYVY"));
constexpr GUID MEDIASUBTYPE_HDYC = FourccSubtype(MakeFourcc("HDYC"));
constexpr GUID MEDIASUBTYPE_MJPG = FourccSubtype(MakeFourcc("MJPG"));
constexpr GUID MEDIASUBTYPE_H264 = FourccSubtype(MakeFourcc("H264"));
constexpr GUID MEDIASUBTYPE_PCM = GuidOf("00000001-0000-0010-8000-00AA00389B71");
constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = GuidOf("00000003-0000-0010-8000-00AA00389B71");
constexpr GUID MEDIASUBTYPE_AnalogVideo_NTSC_M = GuidOf("0482DDE2-7817-11CF-8A03-00AA006ECB65");

// Format block types.
constexpr GUID FORMAT_VideoInfo = GuidOf("05589F80-C356-11CE-BF01-00AA0055595A");
constexpr GUID FORMAT_VideoInfo2 = GuidOf("F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA");
constexpr GUID FORMAT_WaveFormatEx = GuidOf("05589F81-C356-11CE-BF01-00AA0055595A");
constexpr GUID FORMAT_AnalogVideo = GuidOf("0482DDE0-7817-11CF-8A03-00AA006ECB65");
// The subformat of a WAVEFORMATEXTENSIBLE block holding integer PCM (same value as the PCM subtype).
constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = MEDIASUBTYPE_PCM;
constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = MEDIASUBTYPE_IEEE_FLOAT;

// Pin categories and the search directions of ICaptureGraphBuilder2::FindInterface.
constexpr GUID PIN_CATEGORY_CAPTURE = GuidOf("FB6C4281-0353-11D1-905F-0000C0CC16BA");
constexpr GUID PIN_CATEGORY_PREVIEW = GuidOf("FB6C4282-0353-11D1-905F-0000C0CC16BA");
constexpr GUID PIN_CATEGORY_ANALOGVIDEOIN = GuidOf("FB6C4283-0353-11D1-905F-0000C0CC16BA");
constexpr GUID LOOK_UPSTREAM_ONLY = GuidOf("AC798BE0-98E3-11D1-B3F1-00AA003761C5");
constexpr GUID LOOK_DOWNSTREAM_ONLY = GuidOf("AC798BE1-98E3-11D1-B3F1-00AA003761C5");

// Property sets and mediums.
constexpr GUID AMPROPSETID_Pin = GuidOf("9B00F101-1567-11D1-B3F1-00AA003761C5");
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
constexpr GUID KSMEDIUMSETID_Standard = GuidOf("4747B320-62CE-11CF-A5D6-28DB04C10000");

// Device categories of the system device enumerator.
constexpr GUID CLSID_VideoInputDeviceCategory = GuidOf("860BB310-5D01-11D0-BD3B-00A0C911CE86");
constexpr GUID CLSID_AudioInputDeviceCategory = GuidOf("33D9A762-90C8-11D0-BD43-00A0C911CE86");
constexpr GUID AM_KSCATEGORY_CROSSBAR = GuidOf("A799A801-A46D-11D0-A18C-00A02401DCD4");
constexpr GUID KSCATEGORY_ENCODER = GuidOf("19689BF6-C384-48FD-AD51-90E58C79F70B");

// Classes.
constexpr CLSID CLSID_MPEG2Demultiplexer = GuidOf("AFB6C280-2C41-11D3-8A60-0000F81E0E4A");
constexpr CLSID CLSID_FilterGraph = GuidOf("E436EBB3-524F-11CE-9F53-0020AF0BA770");
constexpr CLSID CLSID_CaptureGraphBuilder2 = GuidOf("BF87B6E1-8C27-11D0-B3F0-00AA003761C5");
constexpr CLSID CLSID_SystemDeviceEnum = GuidOf("62BE5D10-60EB-11D0-BD3B-00A0C911CE86");
constexpr CLSID CLSID_MemoryAllocator = GuidOf("1E651CC0-B199-11D0-8212-00C04FC32C45");
constexpr CLSID CLSID_AudioRender = GuidOf("E30629D1-27E5-11CE-875D-00608CB78066");  // waveOut renderer
constexpr CLSID CLSID_DSoundRender = GuidOf("79376820-07D0-11CF-A24D-0020AFD79767");
constexpr CLSID CLSID_VideoRenderer = GuidOf("70E102B0-5556-11CE-97C0-00AA0044BB51");
constexpr CLSID CLSID_SampleGrabber = GuidOf("C1F400A0-3F08-11D3-9F0B-006008039E37");

// Property pages the layer's filters name (the layer's own values).
constexpr CLSID CLSID_CameraSettingsPage = GuidOf("5D1A0001-3C6F-4B3E-9E52-7A1C00D50001");
constexpr CLSID CLSID_CameraFormatPage = GuidOf("5D1A0001-3C6F-4B3E-9E52-7A1C00D50002");
constexpr CLSID CLSID_AudioInputPage = GuidOf("5D1A0001-3C6F-4B3E-9E52-7A1C00D50003");
constexpr CLSID CLSID_CrossbarPage = GuidOf("5D1A0001-3C6F-4B3E-9E52-7A1C00D50004");

}  // namespace dshow
