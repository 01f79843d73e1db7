// The named GUIDs of the Media Foundation stand-in (internal to each file that uses them, so no shared symbol keeps
// a library from unloading). The class ids of the encoder transforms are the system's; every
// other name has a value of this layer's own (unique within it), since nothing outside the process reads them.
//
// Threads: constants only.
#pragma once

#include "mf/MfBase.h"

namespace mf {

namespace detail {
// This layer's own GUID number `n` of group `group`.
constexpr GUID OwnGuid(uint16_t group, uint32_t n) {
    // Neither data4[1] nor data4[2] and data4[3] is assigned below, so they keep what GUID's own
    // default initialisation gives them. The constants are evaluated at compile time, which needs
    // each byte to have a value by then.
    GUID guid;
    // The group fills the low 16 bits, which are zero in the constant, so the OR loses nothing:
    // group 1 gives 0x6D660001 and group 3 gives 0x6D660003. Two groups therefore never share a
    // GUID, even for the same `n`.
    guid.data1 = 0x6D660000u | group;
    guid.data2 = 0x4D46;
    guid.data3 = 0x4000;
    guid.data4[0] = 0x80;
    // The number is stored with its high byte first, spread over four bytes so that no bit of `n`
    // is dropped. For n = 138 the bytes are 00 00 00 8A; for n = 300 they would be 00 00 01 2C.
    guid.data4[4] = static_cast<uint8_t>(n >> 24);
    guid.data4[5] = static_cast<uint8_t>(n >> 16);
    guid.data4[6] = static_cast<uint8_t>(n >> 8);
    guid.data4[7] = static_cast<uint8_t>(n);
    return guid;
}
}  // namespace detail

// Media type attributes, major types and formats (the names the media-type logger knows).
constexpr GUID MF_MT_MAJOR_TYPE = detail::OwnGuid(1, 1);
// Numbers in group 1 run from 1 to 138 without a gap, across attribute keys, major types and
// formats alike. A new name needs an unused number: a repeated one compiles, but makes two names
// equal, so neither a store lookup nor a comparison can tell them apart. H264Transform compares
// the value under this key with NV12 for input and H264 for output.
constexpr GUID MF_MT_SUBTYPE = detail::OwnGuid(1, 2);
constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT = detail::OwnGuid(1, 3);
constexpr GUID MF_MT_FIXED_SIZE_SAMPLES = detail::OwnGuid(1, 4);
constexpr GUID MF_MT_COMPRESSED = detail::OwnGuid(1, 5);
constexpr GUID MF_MT_SAMPLE_SIZE = detail::OwnGuid(1, 6);
constexpr GUID MF_MT_WRAPPED_TYPE = detail::OwnGuid(1, 7);
constexpr GUID MF_MT_AUDIO_NUM_CHANNELS = detail::OwnGuid(1, 8);
constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND = detail::OwnGuid(1, 9);
// The float rate and the integer rate above are separate keys, so a value set under one is not
// found under the other.
constexpr GUID MF_MT_AUDIO_FLOAT_SAMPLES_PER_SECOND = detail::OwnGuid(1, 10);
constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND = detail::OwnGuid(1, 11);
constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT = detail::OwnGuid(1, 12);
constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE = detail::OwnGuid(1, 13);
constexpr GUID MF_MT_AUDIO_VALID_BITS_PER_SAMPLE = detail::OwnGuid(1, 14);
constexpr GUID MF_MT_AUDIO_SAMPLES_PER_BLOCK = detail::OwnGuid(1, 15);
constexpr GUID MF_MT_AUDIO_CHANNEL_MASK = detail::OwnGuid(1, 16);
constexpr GUID MF_MT_AUDIO_FOLDDOWN_MATRIX = detail::OwnGuid(1, 17);
constexpr GUID MF_MT_AUDIO_WMADRC_PEAKREF = detail::OwnGuid(1, 18);
constexpr GUID MF_MT_AUDIO_WMADRC_PEAKTARGET = detail::OwnGuid(1, 19);
constexpr GUID MF_MT_AUDIO_WMADRC_AVGREF = detail::OwnGuid(1, 20);
constexpr GUID MF_MT_AUDIO_WMADRC_AVGTARGET = detail::OwnGuid(1, 21);
constexpr GUID MF_MT_AUDIO_PREFER_WAVEFORMATEX = detail::OwnGuid(1, 22);
constexpr GUID MF_MT_AAC_PAYLOAD_TYPE = detail::OwnGuid(1, 23);
constexpr GUID MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION = detail::OwnGuid(1, 24);
// H264Transform reads this through MFGetAttributeSize as width, then height. It refuses a type
// that lacks it or has a zero or odd side: 1920x1080 passes, 1919x1080 does not.
constexpr GUID MF_MT_FRAME_SIZE = detail::OwnGuid(1, 25);
// Read through MFGetAttributeRatio as numerator and denominator, so 30000/1001 is kept exactly.
// H264Transform refuses a type in which either part is zero.
constexpr GUID MF_MT_FRAME_RATE = detail::OwnGuid(1, 26);
constexpr GUID MF_MT_FRAME_RATE_RANGE_MAX = detail::OwnGuid(1, 27);
constexpr GUID MF_MT_FRAME_RATE_RANGE_MIN = detail::OwnGuid(1, 28);
constexpr GUID MF_MT_PIXEL_ASPECT_RATIO = detail::OwnGuid(1, 29);
constexpr GUID MF_MT_DRM_FLAGS = detail::OwnGuid(1, 30);
constexpr GUID MF_MT_PAD_CONTROL_FLAGS = detail::OwnGuid(1, 31);
constexpr GUID MF_MT_SOURCE_CONTENT_HINT = detail::OwnGuid(1, 32);
constexpr GUID MF_MT_VIDEO_CHROMA_SITING = detail::OwnGuid(1, 33);
constexpr GUID MF_MT_INTERLACE_MODE = detail::OwnGuid(1, 34);
constexpr GUID MF_MT_TRANSFER_FUNCTION = detail::OwnGuid(1, 35);
constexpr GUID MF_MT_VIDEO_PRIMARIES = detail::OwnGuid(1, 36);
constexpr GUID MF_MT_CUSTOM_VIDEO_PRIMARIES = detail::OwnGuid(1, 37);
constexpr GUID MF_MT_YUV_MATRIX = detail::OwnGuid(1, 38);
constexpr GUID MF_MT_VIDEO_LIGHTING = detail::OwnGuid(1, 39);
constexpr GUID MF_MT_VIDEO_NOMINAL_RANGE = detail::OwnGuid(1, 40);
constexpr GUID MF_MT_GEOMETRIC_APERTURE = detail::OwnGuid(1, 41);
constexpr GUID MF_MT_MINIMUM_DISPLAY_APERTURE = detail::OwnGuid(1, 42);
constexpr GUID MF_MT_PAN_SCAN_APERTURE = detail::OwnGuid(1, 43);
constexpr GUID MF_MT_PAN_SCAN_ENABLED = detail::OwnGuid(1, 44);
// In bits per second. H264Transform starts from it when no mean bitrate property is applied, and
// reads it again each time OnOutputTypeSet runs.
constexpr GUID MF_MT_AVG_BITRATE = detail::OwnGuid(1, 45);
constexpr GUID MF_MT_AVG_BIT_ERROR_RATE = detail::OwnGuid(1, 46);
constexpr GUID MF_MT_MAX_KEYFRAME_SPACING = detail::OwnGuid(1, 47);
constexpr GUID MF_MT_DEFAULT_STRIDE = detail::OwnGuid(1, 48);
constexpr GUID MF_MT_PALETTE = detail::OwnGuid(1, 49);
constexpr GUID MF_MT_USER_DATA = detail::OwnGuid(1, 50);
constexpr GUID MF_MT_AM_FORMAT_TYPE = detail::OwnGuid(1, 51);
constexpr GUID MF_MT_MPEG_START_TIME_CODE = detail::OwnGuid(1, 52);
// In spite of the name, H264Transform reads the H.264 profile from this key on its output type. A
// type without it is encoded as baseline.
constexpr GUID MF_MT_MPEG2_PROFILE = detail::OwnGuid(1, 53);
constexpr GUID MF_MT_MPEG2_LEVEL = detail::OwnGuid(1, 54);
constexpr GUID MF_MT_MPEG2_FLAGS = detail::OwnGuid(1, 55);
// A blob that H264Transform::Encode writes to its output type with the first key frame, so a
// reader has to wait for that output before asking for it.
constexpr GUID MF_MT_MPEG_SEQUENCE_HEADER = detail::OwnGuid(1, 56);
constexpr GUID MF_MT_DV_AAUX_SRC_PACK_0 = detail::OwnGuid(1, 57);
constexpr GUID MF_MT_DV_AAUX_CTRL_PACK_0 = detail::OwnGuid(1, 58);
constexpr GUID MF_MT_DV_AAUX_SRC_PACK_1 = detail::OwnGuid(1, 59);
constexpr GUID MF_MT_DV_AAUX_CTRL_PACK_1 = detail::OwnGuid(1, 60);
constexpr GUID MF_MT_DV_VAUX_SRC_PACK = detail::OwnGuid(1, 61);
constexpr GUID MF_MT_DV_VAUX_CTRL_PACK = detail::OwnGuid(1, 62);
constexpr GUID MF_MT_ARBITRARY_HEADER = detail::OwnGuid(1, 63);
constexpr GUID MF_MT_ARBITRARY_FORMAT = detail::OwnGuid(1, 64);
constexpr GUID MF_MT_IMAGE_LOSS_TOLERANT = detail::OwnGuid(1, 65);
constexpr GUID MF_MT_MPEG4_SAMPLE_DESCRIPTION = detail::OwnGuid(1, 66);
constexpr GUID MF_MT_MPEG4_CURRENT_SAMPLE_ENTRY = detail::OwnGuid(1, 67);
constexpr GUID MF_MT_ORIGINAL_4CC = detail::OwnGuid(1, 68);
constexpr GUID MF_MT_ORIGINAL_WAVE_FORMAT_TAG = detail::OwnGuid(1, 69);
// From here on the names are mostly values stored under a key, not keys themselves: the
// MFMediaType_ names are what MF_MT_MAJOR_TYPE holds.
constexpr GUID MFMediaType_Audio = detail::OwnGuid(1, 70);
// The one major type that H264Transform accepts, on its input and its output.
constexpr GUID MFMediaType_Video = detail::OwnGuid(1, 71);
constexpr GUID MFMediaType_Protected = detail::OwnGuid(1, 72);
constexpr GUID MFMediaType_SAMI = detail::OwnGuid(1, 73);
constexpr GUID MFMediaType_Script = detail::OwnGuid(1, 74);
constexpr GUID MFMediaType_Image = detail::OwnGuid(1, 75);
constexpr GUID MFMediaType_HTML = detail::OwnGuid(1, 76);
constexpr GUID MFMediaType_Binary = detail::OwnGuid(1, 77);
constexpr GUID MFMediaType_FileTransfer = detail::OwnGuid(1, 78);
// The video formats, stored under MF_MT_SUBTYPE. They share the number sequence with the keys
// above, so a format can't be mistaken for a key either.
constexpr GUID MFVideoFormat_AI44 = detail::OwnGuid(1, 79);
// Not equal to MFVideoFormat_RGB32: a check for one of them refuses the other, although both have
// 32 bits per pixel.
constexpr GUID MFVideoFormat_ARGB32 = detail::OwnGuid(1, 80);
constexpr GUID MFVideoFormat_AYUV = detail::OwnGuid(1, 81);
constexpr GUID MFVideoFormat_DV25 = detail::OwnGuid(1, 82);
constexpr GUID MFVideoFormat_DV50 = detail::OwnGuid(1, 83);
constexpr GUID MFVideoFormat_DVH1 = detail::OwnGuid(1, 84);
constexpr GUID MFVideoFormat_DVSD = detail::OwnGuid(1, 85);
constexpr GUID MFVideoFormat_DVSL = detail::OwnGuid(1, 86);
// The output subtype that H264Transform requires.
constexpr GUID MFVideoFormat_H264 = detail::OwnGuid(1, 87);
// I420 and IYUV name the same plane layout but are different GUIDs here, so code that takes both
// has to compare with both.
constexpr GUID MFVideoFormat_I420 = detail::OwnGuid(1, 88);
constexpr GUID MFVideoFormat_IYUV = detail::OwnGuid(1, 89);
constexpr GUID MFVideoFormat_M4S2 = detail::OwnGuid(1, 90);
constexpr GUID MFVideoFormat_MJPG = detail::OwnGuid(1, 91);
constexpr GUID MFVideoFormat_MP43 = detail::OwnGuid(1, 92);
constexpr GUID MFVideoFormat_MP4S = detail::OwnGuid(1, 93);
constexpr GUID MFVideoFormat_MP4V = detail::OwnGuid(1, 94);
constexpr GUID MFVideoFormat_MPG1 = detail::OwnGuid(1, 95);
constexpr GUID MFVideoFormat_MSS1 = detail::OwnGuid(1, 96);
constexpr GUID MFVideoFormat_MSS2 = detail::OwnGuid(1, 97);
constexpr GUID MFVideoFormat_NV11 = detail::OwnGuid(1, 98);
// The input subtype that H264Transform requires: a full-size Y plane followed by one plane of
// interleaved U and V.
constexpr GUID MFVideoFormat_NV12 = detail::OwnGuid(1, 99);
constexpr GUID MFVideoFormat_P010 = detail::OwnGuid(1, 100);
constexpr GUID MFVideoFormat_P016 = detail::OwnGuid(1, 101);
constexpr GUID MFVideoFormat_P210 = detail::OwnGuid(1, 102);
constexpr GUID MFVideoFormat_P216 = detail::OwnGuid(1, 103);
constexpr GUID MFVideoFormat_RGB24 = detail::OwnGuid(1, 104);
constexpr GUID MFVideoFormat_RGB32 = detail::OwnGuid(1, 105);
constexpr GUID MFVideoFormat_RGB555 = detail::OwnGuid(1, 106);
constexpr GUID MFVideoFormat_RGB565 = detail::OwnGuid(1, 107);
constexpr GUID MFVideoFormat_RGB8 = detail::OwnGuid(1, 108);
constexpr GUID MFVideoFormat_UYVY = detail::OwnGuid(1, 109);
constexpr GUID MFVideoFormat_v210 = detail::OwnGuid(1, 110);
constexpr GUID MFVideoFormat_v410 = detail::OwnGuid(1, 111);
constexpr GUID MFVideoFormat_WMV1 = detail::OwnGuid(1, 112);
constexpr GUID MFVideoFormat_WMV2 = detail::OwnGuid(1, 113);
constexpr GUID MFVideoFormat_WMV3 = detail::OwnGuid(1, 114);
constexpr GUID MFVideoFormat_WVC1 = detail::OwnGuid(1, 115);
constexpr GUID MFVideoFormat_Y210 = detail::OwnGuid(1, 116);
constexpr GUID MFVideoFormat_Y216 = detail::OwnGuid(1, 117);
constexpr GUID MFVideoFormat_Y410 = detail::OwnGuid(1, 118);
constexpr GUID MFVideoFormat_Y416 = detail::OwnGuid(1, 119);
constexpr GUID MFVideoFormat_Y41P = detail::OwnGuid(1, 120);
constexpr GUID MFVideoFormat_Y41T = detail::OwnGuid(1, 121);
constexpr GUID MFVideoFormat_YUY2 = detail::OwnGuid(1, 122);
constexpr GUID MFVideoFormat_YV12 = detail::OwnGuid(1, 123);
constexpr GUID MFVideoFormat_YVYU = detail::OwnGuid(1, 124);
// The audio formats, stored under the same MF_MT_SUBTYPE key as the video ones; the major type
// tells which list applies.
constexpr GUID MFAudioFormat_PCM = detail::OwnGuid(1, 125);
constexpr GUID MFAudioFormat_Float = detail::OwnGuid(1, 126);
constexpr GUID MFAudioFormat_DTS = detail::OwnGuid(1, 127);
constexpr GUID MFAudioFormat_Dolby_AC3_SPDIF = detail::OwnGuid(1, 128);
constexpr GUID MFAudioFormat_DRM = detail::OwnGuid(1, 129);
constexpr GUID MFAudioFormat_WMAudioV8 = detail::OwnGuid(1, 130);
constexpr GUID MFAudioFormat_WMAudioV9 = detail::OwnGuid(1, 131);
constexpr GUID MFAudioFormat_WMAudio_Lossless = detail::OwnGuid(1, 132);
constexpr GUID MFAudioFormat_WMASPDIF = detail::OwnGuid(1, 133);
constexpr GUID MFAudioFormat_MSP1 = detail::OwnGuid(1, 134);
constexpr GUID MFAudioFormat_MP3 = detail::OwnGuid(1, 135);
constexpr GUID MFAudioFormat_MPEG = detail::OwnGuid(1, 136);
constexpr GUID MFAudioFormat_AAC = detail::OwnGuid(1, 137);
constexpr GUID MFAudioFormat_ADTS = detail::OwnGuid(1, 138);

// Transform attributes, categories and sample attributes.
constexpr GUID MF_TRANSFORM_ASYNC = detail::OwnGuid(2, 1);
// Group 2 has its own count from 1, so its numbers may repeat those of group 1: the group in data1
// keeps the GUIDs apart.
constexpr GUID MF_TRANSFORM_ASYNC_UNLOCK = detail::OwnGuid(2, 2);
constexpr GUID MF_TRANSFORM_FLAGS_Attribute = detail::OwnGuid(2, 3);
// A key whose value is itself a GUID, the transform's class id, such as one of the CLSID_
// constants at the end.
constexpr GUID MFT_TRANSFORM_CLSID_Attribute = detail::OwnGuid(2, 4);
// The two categories are values that a transform is listed under, not attribute keys.
constexpr GUID MFT_CATEGORY_VIDEO_ENCODER = detail::OwnGuid(2, 5);
constexpr GUID MFT_CATEGORY_AUDIO_ENCODER = detail::OwnGuid(2, 6);
// H264Transform sets this to 1 on key frames and leaves it off other samples, so a reader must
// take a missing item as "not a key frame".
constexpr GUID MFSampleExtension_CleanPoint = detail::OwnGuid(2, 7);
// Stored as a UINT64 although decode times are signed, so a reader has to cast it back to get a
// negative time. H264Transform sets it only when B-frames are in use.
constexpr GUID MFSampleExtension_DecodeTimestamp = detail::OwnGuid(2, 8);

// Codec properties (ICodecAPI).
constexpr GUID CODECAPI_AVEncCommonMeanBitRate = detail::OwnGuid(3, 1);
// Without it, H264Transform takes the mean bitrate as the maximum.
constexpr GUID CODECAPI_AVEncCommonMaxBitRate = detail::OwnGuid(3, 2);
// In bits. Without it, H264Transform uses the maximum bitrate's number, which is one second of
// data at that rate.
constexpr GUID CODECAPI_AVEncCommonBufferSize = detail::OwnGuid(3, 3);
// H264Transform uses CBR when this is not applied. The mode decides which of the bitrate and
// quality properties have an effect.
constexpr GUID CODECAPI_AVEncCommonRateControlMode = detail::OwnGuid(3, 4);
// In frames. H264Transform ignores a zero and keeps the preset's key frame interval.
constexpr GUID CODECAPI_AVEncMPVGOPSize = detail::OwnGuid(3, 5);
// Carried in the VARIANT's boolVal, unlike the bitrates, which are read from ulVal.
constexpr GUID CODECAPI_AVEncH264CABACEnable = detail::OwnGuid(3, 6);
// Also a boolVal. H264Transform reads it only in StartCodec, so it has to be applied before
// streaming.
constexpr GUID CODECAPI_AVEncCommonLowLatency = detail::OwnGuid(3, 7);
// H264Transform uses no B-frames when this is not applied.
constexpr GUID CODECAPI_AVEncMPVDefaultBPictureCount = detail::OwnGuid(3, 8);
constexpr GUID CODECAPI_AVEncVideoMinQP = detail::OwnGuid(3, 9);
constexpr GUID CODECAPI_AVEncVideoMaxQP = detail::OwnGuid(3, 10);
// From 0 to 100, higher being better. H264Transform reads it in quality mode only and takes 50
// when it is not applied.
constexpr GUID CODECAPI_AVEncCommonQuality = detail::OwnGuid(3, 11);
constexpr GUID CODECAPI_AVEncVideoEncodeQP = detail::OwnGuid(3, 12);
constexpr GUID CODECAPI_AVEncVideoEncodeFrameTypeQP = detail::OwnGuid(3, 13);

// Class ids of the encoder transforms (the system's values).
constexpr CLSID CLSID_AACMFTEncoder = GuidOf("93AF0C51-2275-45D2-A35B-F2BA21CAED00");
// These must stay exactly as they are, unlike the OwnGuid numbers, which may be any unused value:
// a class id is matched by its full 128 bits, so one changed digit names another class.
constexpr CLSID CLSID_MSH264EncoderMFT = GuidOf("6CA50344-051A-4DED-9779-A43305165E35");
constexpr CLSID CLSID_AMDH264EncoderMFT = GuidOf("ADC9BC80-0F41-46C6-AB75-D693D793597D");
constexpr CLSID CLSID_IntelH264EncoderMFT = GuidOf("4BE8D3C0-0515-4A37-AD55-E4BAE19AF471");
constexpr CLSID CLSID_NVIDIAH264EncoderMFT = GuidOf("60F44560-5A20-4857-BFEF-D29773CB8040");

}  // namespace mf
