// The lesson's group discussion (a phase of the lesson test): the anchor starts a discussion with one group holding
// the viewer, the viewer accepts and both meet in the group chat window, which lists both by name, a line passes
// each way, the anchor goes back to his live (entering the group took him off air) and ends the discussion, and the
// viewer is back in the live room playing the stream.
#include "parties/LessonRun.h"

namespace vktest {
namespace {

const LessonPhaseRegistrar kGroupDiscussion({500,
                                             "a group discussion",
                                             {{"anchor", "group-start"},
                                              {"viewer", "group-accept"},
                                              {"anchor", "group-enter"},
                                              {"anchor", "group-members Demo Anchor,Demo Viewer"},
                                              {"viewer", "group-members Demo Anchor,Demo Viewer"},
                                              {"viewer", "group-say hello group from the viewer"},
                                              {"anchor", "group-sees hello group from the viewer"},
                                              {"anchor", "group-say hello group from the anchor"},
                                              {"viewer", "group-sees hello group from the anchor"},
                                              {"anchor", "group-leave"},
                                              {"anchor", "onair", LessonRun::kOnAirLimitMs},
                                              {"anchor", "group-end"},
                                              {"viewer", "group-back"},
                                              {"viewer", "plays"}},
                                             nullptr});

}  // namespace
}  // namespace vktest
