#pragma once

// TForm450, "Etiquetas dos fornecedores": address labels of the live, active suppliers (or of the one
// chosen), by name, on A4 sheets of 33.9 x 99.0 mm labels, two columns of eight, from a chosen start
// position. The labels are the window's second report ppReport2 (the template's ppReport1 is not
// used): no page header or footer, no configured top margin; its preview is maximised at 100 %, and
// printing leaves the window open. There is no spreadsheet export. UI thread only.

#include "app/reports/Prog960.h"
#include "app/reports/label_sheets.h"
#include "platform/report/report_definition.h"

namespace quendor {

class TForm450 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm450(QWidget* parent = nullptr);

  platform::TSpinEdit* frLinha;
  platform::TSpinEdit* frColuna;

  void BotaoVisualizaClick() override;
  void BotaoImprimeClick() override;

  platform::TReport& ppReport2() { return ppReport2_; }
  // The labels as the preview and the printer get them (Validacao must have succeeded).
  platform::TDisplayList GenerateLabels();

private:
  static TReportDescription Description();
  void ppDetailBand1BeforePrint();

  platform::TReport ppReport2_;
  platform::TReportLabel* ppCidade_ = nullptr;
  TStartPosition Position_;
};

} // namespace quendor
