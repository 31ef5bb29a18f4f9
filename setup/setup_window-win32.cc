#include "setup/setup_window.h"

#include <algorithm>
#include <utility>

#include "base/exception.h"
#include "fingerprint/file_md5.h"
#include "payload/payload.h"
#include "process/installer_launch.h"
#include "process/terminate.h"
#include "ui/clipboard.h"
#include "setup/control_ids.h"
#include "setup/resource_ids.h"
#include "setup/window_layout.h"
#include "picture_facts.h"

namespace kelvo {
namespace {

constexpr COLORREF kWindowColor = RGB(kWindowRgb.red, kWindowRgb.green, kWindowRgb.blue);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr int kProgressMaximum = 180;
constexpr int kProgressStep = 10;
constexpr UINT_PTR kProgressTimerId = 1;
constexpr UINT kProgressIntervalMs = 100;
constexpr int kReadyTick = 19;  // the tick after the bar's 18 steps
constexpr UINT kFingerprintDoneMessage = WM_APP + 1;
constexpr UINT kContainerWrittenMessage = WM_APP + 2;
constexpr UINT kUnpackedMessage = WM_APP + 3;

constexpr char kExtractingText[] = "Extracting archive,Please wait...";
constexpr char kSuccessTextBegin[] = "Unzip successful, Please make sure that ";
constexpr char kSuccessTextEnd[] = " shutdown before updating.";
constexpr char kMd5Prefix[] = "md5 : ";
constexpr char kCopyHint[] = "Copy md5 to Clipboard";
// The buttons' names, which screen readers announce.
constexpr char kInstallName[] = "Install";
constexpr char kCancelName[] = "cancel";
constexpr char kCopiedText[] =
    "Already copy md5 checksum to Clipboard,You can use Ctrl+V to Paste it anywhere.";

constexpr FormLayout kLayout = {kSetupWindowClass, "Kelvo Setup",        197, 284,
                                kWindowColor,      KELVO_IDI_APPLICATION};

// The bitmap resource of a picture drawn for `percent`, one of kPicturePercents.
int PictureId(int first_id, int percent) {
  return first_id + KELVO_IDB_SCALE_STEP * PictureScaleIndex(percent);
}

}  // namespace

SetupWindow::SetupWindow(Application& application, const Product& product, SetupInputs inputs)
    : Form(application, kLayout),
      application_(application),
      product_(product),
      inputs_(std::move(inputs)) {}

SetupWindow::~SetupWindow() {
  stop_fingerprint_ = true;
  // The jobs end before the window and its controls go; the installer's
  // hold goes with the extraction.
  fingerprint_job_.reset();
  extraction_.reset();
  DestroyHandle();
}

// The components are made without bounds; LayOut() places them for the DPI.
// Their order is the keyboard's: copy, Install, cancel.
void SetupWindow::CreateComponents() {
  LoadCommonControls();
  HWND self = Handle();
  Bounds none = {};
  status_label_ =
      std::make_unique<TextLabel>(self, kStatusLabelId, none, FormFont(), false, true, "");
  logo_ = std::make_unique<IconPicture>(self, kLogoId, KELVO_IDI_BRAND);
  md5_label_ =
      std::make_unique<TextLabel>(self, kMd5LabelId, none, FormFont(), true, false, "md5:");
  copy_button_ = std::make_unique<PictureButton>(self, kCopyButtonId, kCopyHint, false);
  install_button_ = std::make_unique<PictureButton>(self, kInstallButtonId, kInstallName, false);
  cancel_button_ = std::make_unique<PictureButton>(self, kCancelButtonId, kCancelName, false);
  progress_bar_ =
      std::make_unique<ProgressBar>(self, kProgressBarId, kProgressMaximum, kProgressStep);
  tool_tip_ = std::make_unique<ToolTip>(self);
  tool_tip_->Add(copy_button_->Handle(), kCopyHint);
  progress_timer_ = std::make_unique<IntervalTimer>(self, kProgressTimerId, kProgressIntervalMs);
}

Extent SetupWindow::ClientExtent(int dpi) const {
  SetupLayout layout = SetupLayoutForDpi(dpi);
  return buttons_shown_ ? layout.ready_client : layout.working_client;
}

int SetupWindow::FontHeight(int dpi) const { return SetupLayoutForDpi(dpi).font_height; }

void SetupWindow::LayOut() {
  SetupLayout layout = SetupLayoutForDpi(Dpi());
  // The label gets the new font before the old one is deleted.
  Font status_font = CreateFormFont(layout.status_font_height);
  status_label_->Place(layout.status_label, status_font.Get());
  status_font_ = std::move(status_font);
  logo_->Place(layout.logo, layout.logo_icon_size);
  md5_label_->Place(layout.md5_label, FormFont());
  int picture_dpi = layout.picture_percent * kDefaultDpi / 100;
  copy_button_->Place(layout.copy_button, PictureId(KELVO_IDB_COPY, layout.picture_percent),
                      picture_dpi, Dpi(), Colors());
  install_button_->Place(layout.install_button,
                         PictureId(KELVO_IDB_INSTALL, layout.picture_percent), picture_dpi, Dpi(),
                         Colors());
  cancel_button_->Place(layout.cancel_button, PictureId(KELVO_IDB_CANCEL, layout.picture_percent),
                        picture_dpi, Dpi(), Colors());
  progress_bar_->SetHeight(layout.progress_bar.height);
  RECT client;
  ::GetClientRect(Handle(), &client);
  OnResize(client.right, client.bottom);
}

HWND SetupWindow::DefaultButton() const {
  return state_ == State::kReady ? install_button_->Handle() : nullptr;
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
    case kContainerWrittenMessage:
    case kUnpackedMessage:
      OnExtractionJobEnded(message);
      return 0;
  }
  return Form::HandleMessage(message, wparam, lparam);
}

COLORREF SetupWindow::ControlTextColor(HWND control) const {
  // The md5 line's own green; in high contrast the scheme's text colour.
  if (md5_label_ && control == md5_label_->Handle() && !Colors().high_contrast) return kGreen;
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
  status_label_->SetText(kExtractingText);
  RunningCopies copies;
  TerminateProcessesByName(product_.installer_file_name, &copies.ending, &copies.unended);
  TerminateProcessesByName(product_.container_file_name, &copies.ending, &copies.unended);
  StartExtraction(std::move(copies));
  progress_timer_->Start();
  StartFingerprint();
}

// Never raises: an error stands in for the extraction and is shown when
// the bar's ticks are done, as one of the work would be.
void SetupWindow::StartExtraction(RunningCopies copies) {
  try {
    PayloadView payload = LocatePayload();
    extraction_ = std::make_unique<Extraction>(
        payload, inputs_.executable_path, inputs_.target_dir + product_.container_file_name,
        inputs_.target_dir, inputs_.target_dir + product_.installer_file_name, std::move(copies),
        Handle(), kContainerWrittenMessage, kUnpackedMessage);
  } catch (...) {
    extraction_start_error_ = std::current_exception();
  }
}

// The program's own file is opened here, so that a file that cannot be
// read is reported before the window shows; the hashing runs meanwhile.
void SetupWindow::StartFingerprint() {
  auto own_file = std::make_shared<File>(File::OpenDenyWrite(inputs_.executable_path));
  fingerprint_job_ = std::make_unique<BackgroundJob<std::string>>(
      [own_file, stop = &stop_fingerprint_] { return OpenFileMD5Hex(*own_file, stop); }, Handle(),
      kFingerprintDoneMessage);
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
  FinishWhenDone();
}

void SetupWindow::OnExtractionJobEnded(UINT message) {
  if (!extraction_) return;
  extraction_->OnJobEnded(message);
  AdvanceBar();
  FinishWhenDone();
}

void SetupWindow::OnProgressTick() {
  ++ticks_;
  AdvanceBar();
  FinishWhenDone();
}

// Ten per tick while the work keeps up, the work's own share of the bar
// while it does not; never backwards.
void SetupWindow::AdvanceBar() {
  if (state_ != State::kWorking && state_ != State::kClosing) return;
  int work = extraction_ ? extraction_->Progress(kProgressMaximum) : 0;
  int position = std::min({ticks_ * kProgressStep, work, kProgressMaximum});
  if (position > progress_bar_->Position()) progress_bar_->SetPosition(position);
}

bool SetupWindow::WorkEnded() const {
  return !fingerprint_job_ && (!extraction_ || extraction_->Ended());
}

// The outcome shows at the ready tick or when the work has ended, whichever
// is later; a close that waited for the work takes effect then.
void SetupWindow::FinishWhenDone() {
  if (!WorkEnded()) return;
  if (state_ == State::kClosing) {
    Enter(State::kEnding);
    Form::Close();
    return;
  }
  if (state_ != State::kWorking || ticks_ < kReadyTick) return;
  bool failed = extraction_start_error_ || (extraction_ && extraction_->Failed());
  if (failed) {
    ShowFailure();
  } else {
    ShowReadyState();
  }
}

void SetupWindow::Enter(State state) {
  state_ = state;
  if (state != State::kWorking) progress_timer_->Stop();
}

void SetupWindow::ShowReadyState() {
  Enter(State::kReady);
  status_label_->SetText(kSuccessTextBegin + std::string(product_.display_name) + kSuccessTextEnd);
  buttons_shown_ = true;
  FitToClient();
  install_button_->Show();
  cancel_button_->Show();
  md5_label_->Show();
  copy_button_->Show();
  FocusControl(install_button_->Handle());
}

// A failed extraction is reported, never passed off as a success; the
// window stays as it is, with the bar where the work got and no buttons.
void SetupWindow::ShowFailure() {
  Enter(State::kFailed);
  try {
    if (extraction_start_error_) std::rethrow_exception(extraction_start_error_);
    extraction_->RaiseError();
  } catch (...) {
    application_.ReportException();
  }
}

void SetupWindow::Close() {
  switch (state_) {
    case State::kWorking:
      if (WorkEnded() || progress_bar_->Position() < kProgressMaximum) {
        // The work stops within one piece and removes what it left
        // unfinished while the window goes; what is whole stays.
        stop_fingerprint_ = true;
        if (extraction_) extraction_->Stop();
        Enter(State::kEnding);
        Form::Close();
      } else {
        Enter(State::kClosing);  // the files are whole: wait for the rest
      }
      return;
    case State::kClosing:
      return;
    case State::kReady:
    case State::kFailed:
    case State::kEnding:
      Enter(State::kEnding);
      Form::Close();
      return;
  }
}

void SetupWindow::OnInstallClicked() {
  // Only once: a second press queued meanwhile (a double-click, key repeat)
  // is delivered by the launch's own message processing and below, when
  // the state has left "ready" already. A launch that fails stays ready.
  if (state_ != State::kReady) return;
  Enter(State::kEnding);
  std::string installer = inputs_.target_dir + product_.installer_file_name;
  try {
    LaunchInstaller(installer, inputs_.installer_argument, Handle());
  } catch (...) {
    Enter(State::kReady);
    throw;
  }
  application_.ProcessMessages();
  application_.Terminate();
}

void SetupWindow::OnCancelClicked() { Close(); }

void SetupWindow::OnCopyClicked() {
  SetClipboardText(Host().OwnerWindow(), md5_text_);
  application_.ShowMessage(kCopiedText);
}

}  // namespace kelvo
