// The "mf_aac" encoder kind (codec "AAC") over the platform's Media Foundation AAC encoder transform: its nine
// operations, exported from the library as C functions, and its registration routine. The engine registers neither.
//
// Threads: the registration runs on the caller's thread; libobs calls the operations of one instance from its audio
// encoder thread, one at a time.
#pragma once

#include <media-io/audio-io.h>
#include <obs.h>

#include "common/OnairExport.h"

extern "C" {

ONAIR_EXPORT const char* MFAAC_GetName(void* typeData);
ONAIR_EXPORT void* MFAAC_Create(obs_data_t* settings, obs_encoder_t* encoder);
ONAIR_EXPORT void MFAAC_Destroy(void* data);
ONAIR_EXPORT bool MFAAC_Encode(void* data, struct encoder_frame* frame, struct encoder_packet* packet, bool* received);
ONAIR_EXPORT size_t MFAAC_GetFrameSize(void* data);
ONAIR_EXPORT void MFAAC_GetDefaults(obs_data_t* settings);
ONAIR_EXPORT obs_properties_t* MFAAC_GetProperties(void* typeData);
ONAIR_EXPORT bool MFAAC_GetExtraData(void* data, uint8_t** extraData, size_t* size);
ONAIR_EXPORT void MFAAC_GetAudioInfo(void* data, struct audio_convert_info* info);

}  // extern "C"

namespace onair_modules {

// The registration record of "mf_aac".
struct obs_encoder_info MFAacInfo();
// Registers "mf_aac" with libobs on Windows 8 and later (the platform layer's OS version); logs only before.
void RegisterMediaFoundationAAC();

}  // namespace onair_modules
