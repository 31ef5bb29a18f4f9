/*
 * Runs the window of a self-extracting setup: timer ticks first fill a progress bar, then one more
 * tick unpacks the payload into the program's own folder, and only after success are the buttons
 * and the digest shown. FormCreate needs the controls from CreateComponents and the two global
 * file names already set. WndProc hands timer ticks, button clicks and size changes to their
 * handlers. ExtractPayload leaves TargetDir for BtnRunClick, and FormCreate leaves Md5Text for the
 * copy button.
 */
#include "setup/UnzipSoftENUnit.h"

#include "base/exception.h"
#include "base/path.h"
#include "fingerprint/file_md5.h"
#include "payload/container.h"
#include "payload/payload.h"
#include "process/install_right.h"
#include "process/terminate.h"
#include "setup/allparam.h"
#include "setup/application.h"
#include "setup/clipboard.h"
#include "setup/command_line.h"
#include "setup/control_ids.h"
#include "setup/resource_ids.h"

namespace kelvo {

// FormCreate ends running programs by these two names, so both must be set before it runs; later
// they also give the paths of the installer and the container.
std::string InstallerFileName;
std::string ContainerFileName;
TFrmUnzipSoft* FrmUnzipSoft = nullptr;

namespace {

constexpr COLORREF kWindowColor = RGB(245, 250, 254);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr int kFontHeight = 11;
constexpr int kLabel1FontHeight = 15;
constexpr int kProgressHeight = 100;  // outer height while extracting
constexpr int kReadyHeight = 140;     // outer height when the buttons show
// 180 / 10 makes 18 steps, one per 100 ms tick, so the bar fills in about 1.8 seconds; the tick
// after that extracts.
constexpr int kProgressMax = 180;
constexpr int kProgressStep = 10;
constexpr UINT_PTR kTimer1Id = 1;
constexpr UINT kTimer1IntervalMs = 100;

constexpr char kExtractingText[] = "Extracting archive,Please wait...";
constexpr char kSuccessTextBegin[] = "Unzip successful, Please make sure that ";
constexpr char kSuccessTextEnd[] = " shutdown before updating.";
constexpr char kMd5Prefix[] = "md5 : ";
constexpr char kCopyHint[] = "Copy md5 to Clipboard";
constexpr char kCopiedText[] =
    "Already copy md5 checksum to Clipboard,You can use Ctrl+V to Paste it anywhere.";

// Client positions and sizes of the components.
constexpr Bounds kLabel1Bounds = {80, 12, 305, 37};
constexpr Bounds kImage2Bounds = {28, 5, 34, 35};
constexpr Bounds kLbMD5Bounds = {81, 62, 23, 13};
constexpr Bounds kBtnCopyToClipBounds = {307, 59, 23, 22};
constexpr Bounds kBtnRunBounds = {393, 58, 58, 23};
constexpr Bounds kBtnCloseBounds = {458, 58, 51, 23};
constexpr Bounds kProgressBar1Bounds = {0, 89, 560, 17};

constexpr FormLayout kLayout = {kSetupWindowClass, "Kelvo Setup", 197, 284, 568,
                                kReadyHeight,      kWindowColor,  kFontHeight};

}  // namespace

TFrmUnzipSoft::TFrmUnzipSoft() : TForm(kLayout) {}

// The window goes first, in this body, while the component members still exist and messages sent
// during its destruction can still reach this class's overrides.
TFrmUnzipSoft::~TFrmUnzipSoft() { DestroyHandle(); }

void TFrmUnzipSoft::CreateComponents() {
  LoadCommonControls();
  label1_font_ = CreateFormFont(kLabel1FontHeight);
  HWND self = Handle();
  Label1 = std::make_unique<TLabel>(self, kLabel1Id, kLabel1Bounds, label1_font_.Get(),
                                    false, true, "");
  Image2 = std::make_unique<TImage>(self, kImage2Id, kImage2Bounds, KELVO_IDI_BRAND);
  LbMD5 = std::make_unique<TLabel>(self, kLbMD5Id, kLbMD5Bounds, FormFont(), true, false,
                                   "md5:");
  BtnCopyToClip = std::make_unique<TPictureButton>(self, kBtnCopyToClipId, kBtnCopyToClipBounds,
                                                   KELVO_IDB_COPY, Color(), false);
  BtnRun = std::make_unique<TPictureButton>(self, kBtnRunId, kBtnRunBounds, KELVO_IDB_INSTALL,
                                            Color(), false);
  BtnClose = std::make_unique<TPictureButton>(self, kBtnCloseId, kBtnCloseBounds,
                                              KELVO_IDB_CANCEL, Color(), false);
  ProgressBar1 = std::make_unique<TProgressBar>(self, kProgressBar1Id, kProgressBar1Bounds,
                                                kProgressMax, kProgressStep);
  hints_ = std::make_unique<TToolTip>(self);
  hints_->Add(BtnCopyToClip->Handle(), kCopyHint);
  Timer1 = std::make_unique<TTimer>(self, kTimer1Id, kTimer1IntervalMs);
  RECT client;
  ::GetClientRect(self, &client);
  // OnResize does nothing until ProgressBar1 exists, so an earlier size message could not place
  // the bar; this call does it for the current client area.
  OnResize(client.right, client.bottom);
}

LRESULT TFrmUnzipSoft::WndProc(UINT message, WPARAM wparam, LPARAM lparam) {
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
  }
  return TForm::WndProc(message, wparam, lparam);
}

COLORREF TFrmUnzipSoft::ControlTextColor(HWND control) const {
  // The null test matters while CreateComponents is running: a control built before LbMD5 may
  // already ask for its colour.
  if (LbMD5 && control == LbMD5->Handle()) return kGreen;
  return TForm::ControlTextColor(control);
}

void TFrmUnzipSoft::OnTimer(UINT_PTR timer_id) {
  // A tick may still be queued when the timer stops; it is not delivered.
  if (Timer1 && timer_id == Timer1->Id() && Timer1->Enabled()) Timer1Timer();
}

void TFrmUnzipSoft::OnCommand(int control_id) {
  switch (control_id) {
    case kBtnRunId:
      BtnRunClick();
      break;
    case kBtnCloseId:
      BtnCloseClick();
      break;
    case kBtnCopyToClipId:
      BtnCopyToClipClick();
      break;
  }
}

void TFrmUnzipSoft::OnResize(int client_width, int client_height) {
  if (ProgressBar1) ProgressBar1->AlignBottom(client_width, client_height);
}

void TFrmUnzipSoft::FormCreate() {
  // The layout creates the window 140 high; it stays at 100 until ShowReadyState raises it again.
  SetHeight(kProgressHeight);
  Label1->SetText(kExtractingText);
  TerminateProcessesByName(InstallerFileName);
  TerminateProcessesByName(ContainerFileName);
  Timer1->Enable();
  // The digest is that of the running setup program, not of the payload. Md5Text holds it without
  // the label's prefix, so the clipboard gets the bare digest.
  Md5Text = FileMD5Hex(Application.ExeName());
  LbMD5->SetText(kMd5Prefix + Md5Text);
}

void TFrmUnzipSoft::Timer1Timer() {
  try {
    if (ProgressBar1->Position() < ProgressBar1->Max()) {
      ProgressBar1->StepIt();
      return;
    }
    ExtractPayload();
  } catch (...) {
    // A failed extraction is reported, never passed off as a success; the
    // window stays as it is, with the full bar and no buttons.
    Application.HandleException();
  }
}

// The payload is first written out as a container file, which is then unpacked into the same
// folder. With the timer off, a failure at any step is not retried by a later tick.
void TFrmUnzipSoft::ExtractPayload() {
  Timer1->Disable();  // before any message processing: no tick re-enters
  PayloadView payload = LocatePayload();
  TargetDir = ExtractFilePath(Application.ExeName());
  Application.ProcessMessages();
  ContainerPath = TargetDir + ContainerFileName;
  Application.ProcessMessages();
  WritePayloadContainer(payload, ContainerPath);
  Application.ProcessMessages();
  UnpackResult unpacked = UnpackContainer(ContainerPath, TargetDir);
  Application.ProcessMessages();
  // UnpackContainer tells of this failure in its result; throwing sends it to the catch in
  // Timer1Timer like other errors and skips ShowReadyState.
  if (!unpacked.finished) throw Exception(unpacked.error);
  ShowReadyState();
}

void TFrmUnzipSoft::ShowReadyState() {
  Label1->SetText(kSuccessTextBegin + ProductDisplayName + kSuccessTextEnd);
  SetHeight(kReadyHeight);
  BtnRun->Show();
  BtnClose->Show();
  LbMD5->Show();
  BtnCopyToClip->Show();
}

void TFrmUnzipSoft::BtnRunClick() {
  std::string parameters = ParamStr(1);
  HWND owner = Handle();
  std::string installer = TargetDir + InstallerFileName;
  // Raises when the start fails, so Terminate is not reached. The parameters get through only for
  // an administrator; the elevation plan drops them.
  LaunchInstaller(installer, parameters, owner);
  Application.ProcessMessages();
  Application.Terminate();
}

void TFrmUnzipSoft::BtnCloseClick() { Close(); }

void TFrmUnzipSoft::BtnCopyToClipClick() {
  SetClipboardText(Application.Handle(), Md5Text);
  ShowMessage(kCopiedText);
}

}  // namespace kelvo
