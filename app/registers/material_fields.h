#pragma once

// The material's inputs as the inclusion, alteration and consultation windows show them in their
// GroupBox1, with the picture, and what those windows do with them: reset, fill from a listed row, fill
// a controller's model, the decimals of the settings, the focus a refusal asks for, and the picture
// step that copies a chosen file into Fotos/ and shows it. The widgets are children of the box; the
// object itself is owned by the window. UI thread only.

#include "app/registers/material_model.h"
#include "platform/data/data_source.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/path_edit.h"
#include "platform/ui/text_edit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace platform {
class TDataSet;
}

namespace quendor {

class TMaterialFields {
public:
  struct TOptions {
    // The alteration and consultation windows: number, deactivation, current stock and its note.
    bool ShowStock = false;
    // The "?" buttons beside the picture (inclusion and alteration).
    bool InfoButtons = false;
    // A label "Número" beside the number (consultation).
    bool NumberLabel = false;
  };

  TMaterialFields(QGroupBox* box, const TOptions& options);

  platform::TTextEdit* frNome;
  platform::TDBLookupComboBox* frNumGrupo;
  platform::TTextEdit* frUNIDADE;
  platform::TCalcEdit* frPESO;
  platform::TTextEdit* frLOCAL;
  platform::TTextEdit* frCODBARRAS;
  platform::TTextEdit* frNUMORIGINAL;
  platform::TCalcEdit* frESTQMINIMO;
  platform::TCalcEdit* frESTQIDEAL;
  platform::TCalcEdit* frCUSTO;
  platform::TTextEdit* frNCM;
  platform::TTextEdit* frOBS;
  platform::TFileEdit* frFoto;
  QLabel* Image1;
  QPushButton* BotaoInformacaoFoto = nullptr;
  QPushButton* BotaoInformacaoFoto1 = nullptr;
  platform::TTextEdit* frNumMaterial = nullptr;
  QCheckBox* frDesativado = nullptr;
  platform::TCalcEdit* frEstqAtual = nullptr;
  QLabel* Memo1 = nullptr;

  // The group list the combo shows (the data module's "Inclui" or "Altera" look-up).
  platform::TDataSource DataSourceT06;
  // Points DataSourceT06 at `groups`.
  void ShowGroups(platform::TDataSet& groups);

  // The settings' decimals: quantities for the stocks, values for the cost, with ",0." formats.
  void ApplyDecimals();
  // Every text empty, every number 0, no group, no picture.
  void Clear();
  // The group the combo shows, 0 when it shows none.
  int GroupShown() const;
  // `model` as the validation reads it: name, group shown, ideal and minimum stock, bar code and
  // original number (and number, which the caller sets).
  void FillForValidation(TModelT04_MATE& model) const;
  // `model` as the save writes it: every input; a negative weight becomes 0 in its edit first.
  void FillForSaving(TModelT04_MATE& model);
  // Focuses the input of a refused validation's MSG_FOCO; other codes focus nothing.
  void FocusFor(int foco);

  // Every input from the current row of a material list (Select * From T04_MATE), the number
  // zero-padded to 6 digits; the picture is shown when its file loads.
  void LoadRow(platform::TDataSet& row);

  // The picture of a stored material: `name` in Fotos/ shown when it loads; else no picture, silently.
  void ShowStoredPicture(const QString& name);
  // The picture step of a chosen or typed file: a file from elsewhere is copied into Fotos/ and shown,
  // the focus going to `okButton`. A picture that cannot be shown is said, the focus goes back to
  // frFoto, and the picture is hidden when `hideOnFailure` (else the previous one stays).
  void PictureStep(const QString& source, QWidget* okButton, bool hideOnFailure);

  // The picture handlers of the inclusion and alteration windows: a file chosen in the dialog
  // (frFotoAfterDialog: the edit keeps its name alone, the picture step takes the chosen path), leaving
  // the edit (frFotoExit: the text is reduced to its name, the step takes the text as typed), and the
  // "?" buttons' information boxes over `form`.
  void BindPictureHandlers(QWidget* form, QWidget* okButton, bool hideOnFailure);
  void frFotoAfterDialog(const QString& chosen, QWidget* okButton, bool hideOnFailure);
  void frFotoExit(QWidget* okButton, bool hideOnFailure);

private:
  bool LoadPicture(const QString& path);
};

// The texts of the "?" buttons beside the picture.
QString PictureInformation();
QString PictureMoreInformation();

} // namespace quendor
