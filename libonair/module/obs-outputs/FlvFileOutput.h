// The FLV file output ("flv_output"): writes the encoded packets of a libobs output to a plain FLV file with the same
// packetiser as the RTMP output, and on stop puts the real duration and size where the metadata held zeros. The
// engine does not register it; FillInfo gives its libobs output-type record.
//
// Threads: libobs's control thread calls start, stop and destroy, its encoder threads the packet callback; one lock
// guards the file.
#pragma once

#include <obs.h>

namespace flv_output {

// The output-type record: id "flv_output", flags video, audio and encoded.
obs_output_info FillInfo();

}  // namespace flv_output
