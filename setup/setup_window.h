// The setup window. It ends running copies of the installer, shows a timed
// progress, extracts the payload beside the program and then offers to
// start the installer, to cancel, or to copy the program's MD5 fingerprint.
//
// The fingerprint and the extraction run on worker threads, so the window
// answers at all times whatever the payload's size; the ready state waits
// for both. A close request while the extraction runs takes effect when it
// has ended.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "setup/application.h"
#include "setup/background_job.h"
#include "setup/controls.h"
#include "setup/form.h"
#include "setup/picture_button.h"
#include "setup/product.h"

namespace kelvo {

class SetupWindow : public Form {
 public:
  SetupWindow(Application& application, const Product& product);
  ~SetupWindow() override;

  void Close() override;

 protected:
  void CreateComponents() override;
  void OnCreate() override;
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  COLORREF ControlTextColor(HWND control) const override;

 private:
  // Message decoding: one method per event.
  void OnTimer(UINT_PTR timer_id);
  void OnCommand(int control_id);
  void OnResize(int client_width, int client_height);
  void OnFingerprintDone();
  void OnExtractionDone();

  // The steps of the sequence.
  void OnProgressTick();
  void StartFingerprint();
  void StartExtraction();
  void ShowReadyStateWhenDone();
  void ShowReadyState();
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

  std::string md5_text_;        // fingerprint of the program's own executable
  std::string target_dir_;      // the executable's directory, ending in '\'
  std::string container_path_;  // target_dir_ + the container file name

  // Each job is held while it runs and let go when its result is taken.
  std::atomic<bool> stop_fingerprint_{false};
  std::unique_ptr<BackgroundJob<std::string>> fingerprint_job_;
  std::unique_ptr<BackgroundJob<bool>> extraction_job_;
  bool extracted_ = false;
  bool close_requested_ = false;
};

}  // namespace kelvo
