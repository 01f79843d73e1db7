// The lesson's group discussion (a phase of the lesson test): the anchor starts a discussion with one group holding
// the viewer, the viewer accepts and both meet in the group chat window, which lists both by name, each hears the
// other in the group's voice meeting, a line passes each way, the anchor goes back to his live (entering the group
// took him off air) and ends the discussion, and the viewer is back in the live room playing the stream.
#include "parties/LessonRun.h"

namespace vktest {
namespace {

// Both in the group's voice meeting, each hears the other's microphone on its speakers: the voice-meeting SDK takes
// the machine's default microphone, whose tone is the party's own (not the live microphone's 440 Hz), so the tone
// crosses the meeting.

const LessonPhaseRegistrar kGroupDiscussion({500,
                                             "a group discussion, heard in its voice meeting",
                                             {{"anchor", "group-start"},
                                              {"viewer", "group-accept"},
                                              {"anchor", "group-enter"},
                                              {"anchor", "group-members Demo Anchor,Demo Viewer"},
                                              {"viewer", "group-members Demo Anchor,Demo Viewer"},
                                              {"viewer", "group-say hello group from the viewer"},
                                              {"anchor", "group-sees hello group from the viewer"},
                                              {"anchor", "group-say hello group from the anchor"},
                                              {"viewer", "group-sees hello group from the anchor"}},
                                             [](LessonRun& run) {
                                                 std::string why =
                                                     run.Hears("viewer", LessonRun::MachineToneHz("anchor"));
                                                 if (why.empty()) {
                                                     why = run.Hears("anchor", LessonRun::MachineToneHz("viewer"));
                                                 }
                                                 return why;
                                             }});
const LessonPhaseRegistrar kGroupEnd({510,
                                      "the group discussion ends",
                                      {{"anchor", "group-leave"},
                                       {"anchor", "onair", LessonRun::kOnAirLimitMs},
                                       {"anchor", "group-end"},
                                       {"viewer", "group-back"},
                                       {"viewer", "plays"}},
                                      nullptr});

}  // namespace
}  // namespace vktest
