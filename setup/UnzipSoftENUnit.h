// UnzipSoftENUnit: the setup window. It terminates running copies of the
// installer, shows a timed progress, extracts the payload beside the program
// and then offers to start the installer, to cancel, or to copy the
// program's MD5 fingerprint.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "setup/controls.h"
#include "setup/form.h"
#include "setup/picture_button.h"

namespace kelvo {

class TFrmUnzipSoft : public TForm {
 public:
  TFrmUnzipSoft();
  ~TFrmUnzipSoft() override;

 protected:
  void CreateComponents() override;
  void OnCreate() override { FormCreate(); }
  LRESULT WndProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  COLORREF ControlTextColor(HWND control) const override;

 private:
  // Event handlers.
  void FormCreate();
  void Timer1Timer();
  void BtnRunClick();
  void BtnCloseClick();
  void BtnCopyToClipClick();

  void ExtractPayload();
  void ShowReadyState();

  // Message decoding.
  void OnTimer(UINT_PTR timer_id);
  void OnCommand(int control_id);
  void OnResize(int client_width, int client_height);

  Font label1_font_;
  std::unique_ptr<TLabel> Label1;
  std::unique_ptr<TImage> Image2;
  std::unique_ptr<TLabel> LbMD5;
  std::unique_ptr<TPictureButton> BtnCopyToClip;
  std::unique_ptr<TPictureButton> BtnRun;
  std::unique_ptr<TPictureButton> BtnClose;
  std::unique_ptr<TProgressBar> ProgressBar1;
  std::unique_ptr<TToolTip> hints_;
  std::unique_ptr<TTimer> Timer1;

  std::string Md5Text;        // fingerprint of the program's own executable
  std::string TargetDir;      // the executable's directory, ending in '\'
  std::string ContainerPath;  // TargetDir + ContainerFileName
};

// The product's file names; assigned by the program's entry before the
// window is created, read-only afterwards.
extern std::string InstallerFileName;  // the installer entry of the payload
extern std::string ContainerFileName;  // the payload written beside the program

// The one setup window; set while it is being created, empty when that fails.
extern TFrmUnzipSoft* FrmUnzipSoft;

}  // namespace kelvo
