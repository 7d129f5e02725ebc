#pragma once

// TForm480, "Etiqueta com código de barras": bar-code labels of materials on A4 sheets of 38.2 x 21.2
// mm labels, five columns of thirteen. The user collects the labels in a list (ranges of material
// numbers, so many labels per material), chooses the position of the first label on the sheet and
// previews or prints; each label carries the Code 128 symbol of the material's number written with six
// digits, that number, the material's place and, on request, its cost.
//
// The list lives in ClientDS1 from the window's activation to the next preview, print or activation
// (the material search and the preview activate the window again): labels are collected and printed
// in one go. Its rows come from the window's own query Query1 on the data module's database. There is
// no spreadsheet export. UI thread only.

#include "app/reports/Prog960.h"
#include "app/reports/label_sheets.h"
#include "engine/components/query.h"

#include <string>

class QCheckBox;

namespace platform {
class TDBGrid;
class TSpinEdit;
class TReportLabel;
} // namespace platform

namespace quendor {

class TForm480 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm480(QWidget* parent = nullptr);
  ~TForm480() override;

  platform::TSpinEdit* frInicial;
  platform::TSpinEdit* frFinal;
  platform::TSpinEdit* frQtd;
  QPushButton* BotaoConsulta1;
  QPushButton* BotaoConsulta2;
  QPushButton* BotaoAdiciona;
  QCheckBox* CheckBox1;
  platform::TDBGrid* DBGrid1;
  platform::TSpinEdit* frLinha;
  platform::TSpinEdit* frColuna;
  qorvan::TQORVANQuery Query1;

  // The blank labels of the start position go at the front of the list, which is then bound to the
  // report; an empty list is refused with its message.
  bool Validacao() override;
  // The template's preview or print of the list, after which the list starts empty again.
  void BotaoVisualizaClick() override;
  void BotaoImprimeClick() override;

  // Appends frQtd labels of each live, active material from frInicial to frFinal.
  void BotaoAdicionaClick();
  // The cost is printed exactly while CheckBox1 is ticked.
  void CheckBox1Click();
  // A material's number left in frInicial proposes its stock as the number of labels and itself as the
  // last number. Always lets the focus go.
  bool frInicialExit();
  // The material search into frInicial or frFinal.
  void BotaoConsulta1Click();
  void BotaoConsulta2Click();

private:
  static TReportDescription Description();
  void Activate();
  // Empties the list, keeping its columns.
  void LimpaEtiquetas();
  void OpenQuery1(int first, int last);
  void SearchInto(platform::TSpinEdit* edit);
  void ppDetailBand1BeforePrint();
  bool Refuse(const QString& message, QWidget* focus);

  TStartPosition Position_;
  platform::TReportLabel* ppCusto_ = nullptr;
  std::string CostFormat_;
  bool Impresso_ = false;
};

} // namespace quendor
