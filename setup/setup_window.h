// The setup window. It ends running copies of the installer, extracts the
// payload beside the program while its bar fills, and then offers to start
// the installer, to cancel, or to copy the program's MD5 fingerprint.
//
// The fingerprint and the extraction start with the window and run on
// worker threads, so the window answers at all times whatever the payload's
// size. The bar steps by 10 every 100 ms, but never ahead of the work: it is
// full only when the files are whole. The ready state comes at the 19th
// tick or when all work has ended, whichever is later. A close while the bar
// is not yet full stops the work, whose unfinished files go, and ends the
// program at once; once it is full, a close waits for what still runs.
#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/background_job.h"
#include "ui/controls.h"
#include "setup/extraction.h"
#include "ui/form.h"
#include "ui/picture_button.h"
#include "setup/product.h"

namespace kelvo {

// What the program is given: read once by its entry.
struct SetupInputs {
  std::string executable_path;     // the program's own file
  std::string target_dir;          // its directory, ending in '\'
  std::string installer_argument;  // the first command-line argument, for the installer
};

class SetupWindow : public Form {
 public:
  SetupWindow(Application& application, const Product& product, SetupInputs inputs);
  ~SetupWindow() override;

  void Close() override;

 protected:
  void CreateComponents() override;
  void OnCreate() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  COLORREF ControlTextColor(HWND control) const override;
  Extent ClientExtent(int dpi) const override;
  int FontHeight(int dpi) const override;
  void LayOut() override;
  HWND DefaultButton() const override;

 private:
  enum class State {
    kWorking,  // the bar fills while the work runs
    kClosing,  // closed with the bar full: ends when the work has
    kReady,    // the buttons show
    kFailed,   // the work failed: its error was shown, no buttons
    kEnding,   // the program ends: nothing more happens
  };

  // Message decoding: one method per event.
  void OnTimer(UINT_PTR timer_id);
  void OnCommand(int control_id);
  void OnResize(int client_width, int client_height);
  void OnFingerprintDone();
  void OnExtractionJobEnded(UINT message);

  // The steps of the sequence.
  void StartExtraction(RunningCopies copies);
  void StartFingerprint();
  void OnProgressTick();
  void AdvanceBar();
  void FinishWhenDone();
  bool WorkEnded() const;
  void Enter(State state);
  void ShowReadyState();
  void ShowFailure();
  void OnInstallClicked();
  void OnCancelClicked();
  void OnCopyClicked();

  Application& application_;
  const Product& product_;

  Font status_font_;
  std::unique_ptr<TextLabel> status_label_;
  std::unique_ptr<IconPicture> logo_;
  std::unique_ptr<TextLabel> md5_label_;
  std::unique_ptr<PictureButton> copy_button_;
  std::unique_ptr<PictureButton> install_button_;
  std::unique_ptr<PictureButton> cancel_button_;
  std::unique_ptr<ProgressBar> progress_bar_;
  std::unique_ptr<ToolTip> tool_tip_;
  std::unique_ptr<IntervalTimer> progress_timer_;

  const SetupInputs inputs_;
  std::string md5_text_;  // fingerprint of the program's own executable

  State state_ = State::kWorking;
  bool buttons_shown_ = false;  // the taller ready layout
  int ticks_ = 0;
  // The fingerprint job is held while it runs and let go when its result
  // is taken; the extraction stays until the window goes (it holds the
  // installer), or its start's error stands in its place.
  std::atomic<bool> stop_fingerprint_{false};
  std::unique_ptr<BackgroundJob<std::string>> fingerprint_job_;
  std::unique_ptr<Extraction> extraction_;
  std::exception_ptr extraction_start_error_;
};

}  // namespace kelvo
