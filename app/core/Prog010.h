#pragma once

// TForm010, "Configuração do Sistema": shows and changes the general settings of the single T03_CONF
// row and, once they are committed, copies them into the data module's mirrors, so reports and
// movement forms use them without a restart (the main window's picture and the desktop shortcut take
// effect at the next start). The row is read again every time the window is shown. Esc closes; Enter
// and Down move to the next control, Up to the previous one. UI thread only.

#include <QDialog>

class QCheckBox;
class QLabel;

namespace platform {
class TFileEdit;
class TFolderEdit;
class TSpinEdit;
class TTextEdit;
} // namespace platform

namespace quendor {

class TForm010 : public QDialog {
  Q_OBJECT
public:
  explicit TForm010(QWidget* parent);

  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Reads the settings row into the controls.
  void LoadSettings();
  // Shows the picture named in frArquivo (a file of the data folder), or says it cannot.
  // Previews the picture named in frArquivo; a failure shows the error, except for the picture the
  // window proposes itself (none configured) when no such file exists.
  void ShowPicture(bool proposed = false);
  // Takes a picture chosen in the file dialog into the data folder.
  void frArquivoAfterDialog(const QString& chosen);
  void BotaoOKClick();

  platform::TTextEdit* frRodape_;
  platform::TSpinEdit* frMargem_;
  platform::TSpinEdit* frDecimaisVal_;
  platform::TSpinEdit* frDecimaisQtd_;
  QCheckBox* frIcone_;
  QCheckBox* frAvisoEstq_;
  QCheckBox* frCheckRelat_;
  platform::TFileEdit* frArquivo_;
  platform::TFolderEdit* frDestino3_;
  QLabel* Image1_;
};

} // namespace quendor
