// The room's encoder parameters as the configuration replies give them: six blocks of texts (numbers held as decimal
// texts). Which configuration key fills which text is the configuration requests' business.
//
// Threads: plain value, copied member-wise.
#pragma once

#include <string>

namespace NS_VelkanliveSdk {

struct AV_PARMS {
    struct Camera {
        std::string fps, colorformat, outputheight, outputwidth, ratecontrol, videorate, keyinsec, presetcpu, profile,
            samplerate, channelsetup, audiobitrate;
    };
    struct Capture {  // window and screen
        std::string fps, colorformat, outputheight, outputwidth, ratecontrol, videorate, keyinsec, presetcpu, profile;
    };
    struct Definition {  // super, high and standard definition
        std::string fps1, outputheight1, outputwidth1, videorate1, fps2, outputheight2, outputwidth2, videorate2, fps3,
            outputheight3, outputwidth3, videorate3;
    };

    Camera camera;
    Capture window;
    Capture screen;
    Definition superDefinition;
    Definition highDefinition;
    Definition standardDefinition;
};

}  // namespace NS_VelkanliveSdk
