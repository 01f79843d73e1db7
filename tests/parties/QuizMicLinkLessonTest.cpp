// The lesson's quiz and mic-link (steps in QuizSteps.cpp and MicLinkSteps.cpp): the anchor's question reaches the
// viewer inside the anchor's stream and the anchor ends it itself, sees its statistics and closes the quiz; then the
// viewer raises his hand, is invited, accepts, joins on the microphone, the anchor receives his stream and ends the
// mic-link, and the viewer's picture of the anchor moves on. The quiz comes first: a quiz that was started blocks
// hand raising until its pass list is published.
#include "parties/LessonRun.h"

namespace vktest {
namespace {

const LessonPhaseRegistrar kQuiz({300,
                                  "the quiz question reaches the viewer and its statistics the anchor",
                                  {{"anchor", "quiz-ask"}, {"viewer", "quiz-see"}, {"anchor", "quiz-end 1"}},
                                  nullptr});
const LessonPhaseRegistrar kMicLink({400,
                                     "the viewer joins the anchor on the microphone",
                                     {{"anchor", "handup-open"},
                                      {"viewer", "handup"},
                                      {"anchor", "invite"},
                                      {"viewer", "accept"},
                                      {"viewer", "joined"},
                                      {"anchor", "seat"},
                                      {"anchor", "mic-end"},
                                      {"viewer", "mic-left"},
                                      {"viewer", "plays"}},
                                     nullptr});

}  // namespace
}  // namespace vktest
