// The sender's application object: sets the toolkit up for the crash report dialog, runs the dialog and keeps the
// description the user sent. The toolkit lives only while the dialog is shown.
// UI thread only (the sender's single thread); one instance per process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win/Message.h"

namespace toolkit {
class SApplication;
class IRenderFactory;
class IImgDecoderFactory;
class IResProvider;
class SNotifyCenter;
}  // namespace toolkit

class CrashReportDlg;

class MainApp {
public:
    static MainApp& Instance();

    // The program's own path: its folder (without a trailing "/") becomes exeDir.
    void SetExePath(const std::string& exePath);
    const std::string& ExeDir() const { return exeDir_; }

    // Prepares the toolkit; false when the host window, the render or decoder component, or the program's own
    // resources ("faultpost-res" in the program folder) cannot be had.
    bool SetUp(void* instance);
    // Sets up, runs the dialog modally and tears the toolkit down. True when the user sent a description (then in
    // UserText()); false when cancelled, closed, or the set-up failed.
    bool ShowCrashDialog();
    const std::string& UserText() const { return userText_; }
    // The steps SetUp went through, in order (for tests).
    const std::vector<std::string>& SetUpSteps() const { return steps_; }

    // Test control: called with each dialog just before its modal loop runs (null removes it).
    void SetDialogObserver(std::function<void(CrashReportDlg&)> observer) { observer_ = std::move(observer); }
    // Forgets the description (for tests that run several flows in one process).
    void ResetForTest() { userText_.clear(); }

    // The folder of the program's own resources.
    static constexpr const char* kResourceFolder = "faultpost-res";

private:
    MainApp() = default;
    void TearDown();

    std::string exeDir_;
    std::string userText_;
    std::vector<std::string> steps_;
    win::HWND host_ = nullptr;
    std::shared_ptr<toolkit::IRenderFactory> render_;
    std::shared_ptr<toolkit::IImgDecoderFactory> decoder_;
    std::unique_ptr<toolkit::SApplication> app_;
    std::unique_ptr<toolkit::SNotifyCenter> notifyCenter_;
    std::shared_ptr<toolkit::IResProvider> resources_;
    std::function<void(CrashReportDlg&)> observer_;
};
