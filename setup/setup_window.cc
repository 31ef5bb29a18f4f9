#include "setup/setup_window.h"

#include "base/exception.h"
#include "base/path.h"
#include "base/system.h"
#include "fingerprint/file_md5.h"
#include "payload/container.h"
#include "payload/payload.h"
#include "process/installer_launch.h"
#include "process/terminate.h"
#include "setup/clipboard.h"
#include "setup/command_line.h"
#include "setup/control_ids.h"
#include "setup/resource_ids.h"

namespace kelvo {
namespace {

constexpr COLORREF kWindowColor = RGB(245, 250, 254);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr int kFontHeight = 11;
constexpr int kStatusFontHeight = 15;
constexpr int kProgressHeight = 100;  // outer height while extracting
constexpr int kReadyHeight = 140;     // outer height when the buttons show
constexpr int kProgressMaximum = 180;
constexpr int kProgressStep = 10;
constexpr UINT_PTR kProgressTimerId = 1;
constexpr UINT kProgressIntervalMs = 100;
constexpr UINT kFingerprintDoneMessage = WM_APP + 1;
constexpr UINT kExtractionDoneMessage = WM_APP + 2;

constexpr char kExtractingText[] = "Extracting archive,Please wait...";
constexpr char kSuccessTextBegin[] = "Unzip successful, Please make sure that ";
constexpr char kSuccessTextEnd[] = " shutdown before updating.";
constexpr char kMd5Prefix[] = "md5 : ";
constexpr char kCopyHint[] = "Copy md5 to Clipboard";
constexpr char kCopiedText[] =
    "Already copy md5 checksum to Clipboard,You can use Ctrl+V to Paste it anywhere.";

// Client positions and sizes of the components.
constexpr Bounds kStatusLabelBounds = {80, 12, 305, 37};
constexpr Bounds kLogoBounds = {28, 5, 34, 35};
constexpr Bounds kMd5LabelBounds = {81, 62, 23, 13};
constexpr Bounds kCopyButtonBounds = {307, 59, 23, 22};
constexpr Bounds kInstallButtonBounds = {393, 58, 58, 23};
constexpr Bounds kCancelButtonBounds = {458, 58, 51, 23};
constexpr Bounds kProgressBarBounds = {0, 89, 560, 17};

constexpr FormLayout kLayout = {kSetupWindowClass, "Kelvo Setup", 197, 284, 568,
                                kReadyHeight,      kWindowColor,  kFontHeight};

// Writes the payload beside the program and unpacks it there. Runs on a
// worker thread; the first error ends it and is raised to the window.
bool ExtractPayload(const PayloadView& payload, const std::string& container_path,
                    const std::string& target_dir) {
  WritePayloadContainer(payload, container_path);
  UnpackResult unpacked = UnpackContainer(container_path, target_dir);
  if (!unpacked.finished) throw Exception(unpacked.error);
  return true;
}

}  // namespace

SetupWindow::SetupWindow(Application& application, const Product& product)
    : Form(application, kLayout), application_(application), product_(product) {}

SetupWindow::~SetupWindow() {
  stop_fingerprint_ = true;
  // The jobs end before the window and its controls go.
  fingerprint_job_.reset();
  extraction_job_.reset();
  DestroyHandle();
}

void SetupWindow::CreateComponents() {
  LoadCommonControls();
  status_font_ = CreateFormFont(kStatusFontHeight);
  HWND self = Handle();
  status_label_ = std::make_unique<TextLabel>(self, kStatusLabelId, kStatusLabelBounds,
                                              status_font_.Get(), false, true, "");
  logo_ = std::make_unique<IconPicture>(self, kLogoId, kLogoBounds, KELVO_IDI_BRAND);
  md5_label_ = std::make_unique<TextLabel>(self, kMd5LabelId, kMd5LabelBounds, FormFont(),
                                           true, false, "md5:");
  copy_button_ = std::make_unique<PictureButton>(self, kCopyButtonId, kCopyButtonBounds,
                                                 KELVO_IDB_COPY, Color(), false);
  install_button_ = std::make_unique<PictureButton>(self, kInstallButtonId, kInstallButtonBounds,
                                                    KELVO_IDB_INSTALL, Color(), false);
  cancel_button_ = std::make_unique<PictureButton>(self, kCancelButtonId, kCancelButtonBounds,
                                                   KELVO_IDB_CANCEL, Color(), false);
  progress_bar_ = std::make_unique<ProgressBar>(self, kProgressBarId, kProgressBarBounds,
                                                kProgressMaximum, kProgressStep);
  tool_tip_ = std::make_unique<ToolTip>(self);
  tool_tip_->Add(copy_button_->Handle(), kCopyHint);
  progress_timer_ = std::make_unique<IntervalTimer>(self, kProgressTimerId, kProgressIntervalMs);
  RECT client;
  ::GetClientRect(self, &client);
  OnResize(client.right, client.bottom);
}

LRESULT SetupWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      OnTimer(wparam);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) OnCommand(LOWORD(wparam));
      return 0;
    case WM_SIZE:
      OnResize(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case kFingerprintDoneMessage:
      OnFingerprintDone();
      return 0;
    case kExtractionDoneMessage:
      OnExtractionDone();
      return 0;
  }
  return Form::HandleMessage(message, wparam, lparam);
}

COLORREF SetupWindow::ControlTextColor(HWND control) const {
  if (md5_label_ && control == md5_label_->Handle()) return kGreen;
  return Form::ControlTextColor(control);
}

void SetupWindow::OnTimer(UINT_PTR timer_id) {
  // A tick may still be queued when the timer stops; it is not delivered.
  if (progress_timer_ && timer_id == progress_timer_->Id() && progress_timer_->IsRunning())
    OnProgressTick();
}

void SetupWindow::OnCommand(int control_id) {
  switch (control_id) {
    case kInstallButtonId:
      OnInstallClicked();
      break;
    case kCancelButtonId:
      OnCancelClicked();
      break;
    case kCopyButtonId:
      OnCopyClicked();
      break;
  }
}

void SetupWindow::OnResize(int client_width, int client_height) {
  if (progress_bar_) progress_bar_->AlignBottom(client_width, client_height);
}

void SetupWindow::OnCreate() {
  SetHeight(kProgressHeight);
  status_label_->SetText(kExtractingText);
  TerminateProcessesByName(product_.installer_file_name);
  TerminateProcessesByName(product_.container_file_name);
  progress_timer_->Start();
  StartFingerprint();
}

// The program's own file is opened here, so that a file that cannot be
// read is reported before the window shows; the hashing runs meanwhile.
void SetupWindow::StartFingerprint() {
  auto own_file = std::make_shared<File>(File::OpenDenyWrite(ExecutablePath()));
  fingerprint_job_ = std::make_unique<BackgroundJob<std::string>>(
      [own_file, stop = &stop_fingerprint_] { return OpenFileMD5Hex(*own_file, stop); },
      Handle(), kFingerprintDoneMessage);
}

void SetupWindow::OnFingerprintDone() {
  if (!fingerprint_job_) return;
  auto job = std::move(fingerprint_job_);
  try {
    md5_text_ = job->Take();
    md5_label_->SetText(kMd5Prefix + md5_text_);
  } catch (...) {
    application_.ReportException();  // the label keeps "md5:", the text stays empty
  }
  ShowReadyStateWhenDone();
}

void SetupWindow::OnProgressTick() {
  try {
    if (progress_bar_->Position() < progress_bar_->Maximum()) {
      progress_bar_->Step();
      return;
    }
    StartExtraction();
  } catch (...) {
    // A failed extraction is reported, never passed off as a success; the
    // window stays as it is, with the full bar and no buttons.
    application_.ReportException();
  }
}

void SetupWindow::StartExtraction() {
  progress_timer_->Stop();  // no tick re-enters the step
  PayloadView payload = LocatePayload();
  target_dir_ = ExtractFilePath(ExecutablePath());
  container_path_ = target_dir_ + product_.container_file_name;
  extraction_job_ = std::make_unique<BackgroundJob<bool>>(
      [payload, container = container_path_, target = target_dir_] {
        return ExtractPayload(payload, container, target);
      },
      Handle(), kExtractionDoneMessage);
}

void SetupWindow::OnExtractionDone() {
  if (!extraction_job_) return;
  auto job = std::move(extraction_job_);
  try {
    job->Take();
    extracted_ = true;
    ShowReadyStateWhenDone();
  } catch (...) {
    application_.ReportException();
  }
  if (close_requested_) Form::Close();
}

// Ready once the payload is out and the fingerprint no longer pending (a
// fingerprint that failed or never started leaves the md5 text empty).
void SetupWindow::ShowReadyStateWhenDone() {
  if (extracted_ && !fingerprint_job_) ShowReadyState();
}

void SetupWindow::ShowReadyState() {
  status_label_->SetText(kSuccessTextBegin + std::string(product_.display_name) +
                         kSuccessTextEnd);
  SetHeight(kReadyHeight);
  install_button_->Show();
  cancel_button_->Show();
  md5_label_->Show();
  copy_button_->Show();
}

void SetupWindow::Close() {
  if (extraction_job_) {
    close_requested_ = true;  // honoured when the extraction has ended
    return;
  }
  Form::Close();
}

void SetupWindow::OnInstallClicked() {
  std::string installer = target_dir_ + product_.installer_file_name;
  LaunchInstaller(installer, CommandLineArgument(1), Handle());
  application_.ProcessMessages();
  application_.Terminate();
}

void SetupWindow::OnCancelClicked() { Close(); }

void SetupWindow::OnCopyClicked() {
  SetClipboardText(Host().OwnerWindow(), md5_text_);
  application_.ShowMessage(kCopiedText);
}

}  // namespace kelvo
