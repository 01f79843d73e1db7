// Stands in for the fdk-aac encoder library's interface (aacEncOpen .. aacEncClose) over libavcodec's native "aac"
// encoder: the calls, record shapes and result codes the media library's AAC encoder uses.
//
// What it serves: AAC-LC only (AACENC_AOT 2), the sample rates AAC defines, channel modes 1-6 (MODE_1 .. MODE_1_2_2_1)
// in WAV channel order (AACENC_CHANNELORDER 1), constant bitrate (AACENC_BITRATEMODE 0), raw access units
// (AACENC_TRANSMUX 0). AACENC_AFTERBURNER is taken and has no effect. Any other parameter or value answers
// AACENC_UNSUPPORTED_PARAMETER.
// Not provided: HE-AAC and SBR, ADTS/LATM/LOAS framing, ancillary data, metadata, variable bitrate, encoder
// parameter reads (aacEncoder_GetParam), the library information call. Bitstreams are libavcodec's, not fdk-aac's;
// players see standard AAC-LC.
//
// Threads: each handle belongs to one thread at a time (as the library's); different handles may be used from
// different threads at once. The test controls (AacTestControl.h) are safe from any thread.
#pragma once

#include <cstdint>

enum AACENC_ERROR : int {
    AACENC_OK = 0x00,
    AACENC_INVALID_HANDLE = 0x20,
    AACENC_MEMORY_ERROR = 0x21,
    AACENC_UNSUPPORTED_PARAMETER = 0x22,
    AACENC_INVALID_CONFIG = 0x23,
    AACENC_INIT_ERROR = 0x40,
    AACENC_INIT_AAC_ERROR = 0x41,
    AACENC_INIT_SBR_ERROR = 0x42,
    AACENC_INIT_TP_ERROR = 0x43,
    AACENC_INIT_META_ERROR = 0x44,
    AACENC_ENCODE_ERROR = 0x60,
    AACENC_ENCODE_EOF = 0x80,
};

enum AACENC_PARAM : int {
    AACENC_AOT = 0x0100,
    AACENC_BITRATE = 0x0101,
    AACENC_BITRATEMODE = 0x0102,
    AACENC_SAMPLERATE = 0x0103,
    AACENC_CHANNELMODE = 0x0106,
    AACENC_CHANNELORDER = 0x0107,
    AACENC_AFTERBURNER = 0x0200,
    AACENC_TRANSMUX = 0x0300,
};

enum CHANNEL_MODE : int {
    MODE_INVALID = -1,
    MODE_1 = 1,
    MODE_2 = 2,
    MODE_1_2 = 3,
    MODE_1_2_1 = 4,
    MODE_1_2_2 = 5,
    MODE_1_2_2_1 = 6,
};

// Buffer identifiers of AACENC_BufDesc.
enum AACENC_BufferIdentifier : int {
    IN_AUDIO_DATA = 0,
    OUT_BITSTREAM_DATA = 3,
};

struct AACENCODER;
using HANDLE_AACENCODER = AACENCODER*;

struct AACENC_BufDesc {
    int numBufs;
    void** bufs;
    int* bufferIdentifiers;
    int* bufSizes;
    int* bufElSizes;
};

struct AACENC_InArgs {
    int numInSamples;  // samples of all channels together
    int numAncBytes;
};

struct AACENC_OutArgs {
    int numOutBytes;
    int numInSamples;  // input samples consumed
    int numAncBytes;
    int bitResState;
};

struct AACENC_InfoStruct {
    uint32_t maxOutBufBytes;
    uint32_t maxAncBytes;
    uint32_t inBufFillLevel;
    uint32_t inputChannels;
    uint32_t frameLength;  // samples per channel in one access unit
    uint32_t nDelay;       // the codec's initial padding, in samples per channel
    uint32_t nDelayCore;
    uint8_t confBuf[64];  // AudioSpecificConfig
    uint32_t confSize;
};

// Opens an encoder for up to `maxChannels` channels (1-6); `encModules` is ignored (0 asks for all).
AACENC_ERROR aacEncOpen(HANDLE_AACENCODER* handle, unsigned encModules, unsigned maxChannels);
// Closes the encoder and sets *handle to null.
AACENC_ERROR aacEncClose(HANDLE_AACENCODER* handle);
AACENC_ERROR aacEncoder_SetParam(HANDLE_AACENCODER handle, AACENC_PARAM param, unsigned value);
// All four pointers null: (re)initialises with the parameters set. Otherwise takes the interleaved 16-bit input
// (buffered until a frame of 1024 samples per channel is complete) and writes at most one access unit into the
// bitstream buffer; numOutBytes is 0 while the encoder fills its delay. A parameter set since the last
// initialisation initialises again first.
AACENC_ERROR aacEncEncode(HANDLE_AACENCODER handle, const AACENC_BufDesc* inBufDesc, const AACENC_BufDesc* outBufDesc,
                          const AACENC_InArgs* inArgs, AACENC_OutArgs* outArgs);
// Frame length, delay and AudioSpecificConfig of an initialised encoder.
AACENC_ERROR aacEncInfo(HANDLE_AACENCODER handle, AACENC_InfoStruct* info);
