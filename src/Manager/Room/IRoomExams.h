// The room's exams, questionnaires and sign-in as the main window, the room's windows and the sibling features reach
// them: the list windows behind the main window's buttons, the page of one exam or questionnaire, the sign-in window
// with its switch and the anchor's lottery window.
//
// Threads: UI thread only.
#pragma once

#include <string>

class IRoomExams {
public:
    // The anchor's and the assistant's questionnaire and exam lists, and the viewer's.
    virtual void OpenQueAnchorWnd() = 0;
    virtual void OpenQueViewerWnd() = 0;
    virtual void OpenExamAnchorWnd() = 0;
    virtual void OpenExamViewerWnd() = 0;
    // The page of one questionnaire or exam (brought forward when it is open already).
    virtual void OpenQuestionnairePage(const std::string& queId, const std::string& title) = 0;
    virtual void OpenExamPageNoCallback(const std::string& examId, const std::string& examName) = 0;

    // The sign-in window of the host side (`anchorMode`) or of the audience, the user's sign-in and the host's
    // switch.
    virtual void OpenSignInWnd(bool anchorMode) = 0;
    virtual void SignIn() = 0;
    virtual void SwitchSignIn(bool open) = 0;
    // The anchor's lottery window (opened once, with its list asked for).
    virtual void OpenLiveLotteryWnd() = 0;

protected:
    ~IRoomExams() = default;
};
