// Declarations of the player library's classes that stream records hold by shared pointer; the layer that plays
// CDN streams defines them.
#pragma once

namespace playersdk {

class PlayerSDK;
class VideoRenderer;
class AudioRenderer;

}  // namespace playersdk
