// Synthetic capture devices for development runs of a program that loads the library: the program hands over the
// kinds it was asked for (its own switch; the product never asks) and the library adds them to the platform layers it
// captures through, so every road lists them under the same ids.
//
// Kinds, separated by commas: "camera" adds one colour-bar camera (640 x 480 at 15 frames a second) to the DirectShow
// layer; "mic" adds one tone microphone and one speaker to the audio endpoints, each the default of its flow. The media
// vendor's device list (zego) lists each under the same id. A kind whose device is already listed is not added again.
//
// Threads: any thread.
#pragma once

#include "common/OnairExport.h"

#ifdef __cplusplus
extern "C" {
#endif

// Adds the devices of `kinds` ("camera,mic"). Answers how many kinds were added by this call, or -1 when a kind is
// unknown (the known ones before and after it are still added).
ONAIR_EXPORT int VKL_AddSyntheticDevices(const char* kinds);

#ifdef __cplusplus
}
#endif

namespace onair_dev {

inline constexpr char kSyntheticCameraName[] = "Synthetic Camera";
inline constexpr char kSyntheticCameraPath[] = "\\\\?\\synthetic#camera#0";
inline constexpr char kSyntheticMicId[] = "{synthetic-microphone}";
inline constexpr char kSyntheticMicName[] = "Synthetic Microphone";
inline constexpr char kSyntheticSpeakerId[] = "{synthetic-speaker}";
inline constexpr char kSyntheticSpeakerName[] = "Synthetic Speaker";
inline constexpr int kSyntheticCameraWidth = 640;
inline constexpr int kSyntheticCameraHeight = 480;
inline constexpr int kSyntheticCameraFps = 15;

}  // namespace onair_dev
