#pragma once

// TForm960, the template of every report window and printed note: a small modal window with the
// report's criteria above and the buttons preview, print, spreadsheet export (shown only by reports
// that offer it) and close below, and the report definition ppReport1 with the page frame of all
// printed output (A4 portrait; at the top the organisation line, the product line, the title, the
// printing date and the page between two rules; at the bottom a rule and the configured footer).
//
// A report is a TReportDescription (report_description.h): the window builds its criteria and its
// layout from it, and each button runs Validacao (the description's statement into TDM.Query0, its
// rows copied into ClientDS1) before the template's preview, print or export. The top margin is the
// configured one for the preview, its PDF file and the printer alike. Activation (FormActivate: when
// the window is shown, and again when a dialog of its own returns, the preview or the material search;
// a hook that opens a dialog of its own calls it likewise; never after a message box) checks that the
// data files can be reached and sets the criteria's defaults; a failure there closes the window.
//
// A failure of the database while Validacao runs is not turned into a message of the report's: the
// click's handler hands it to the application's report of unhandled errors, the default cursor comes
// back, and nothing is previewed, printed or exported. UI thread only.

#include "app/reports/report_description.h"
#include "platform/data/client_dataset.h"
#include "platform/data/data_source.h"
#include "platform/data/provider.h"
#include "platform/report/display_list.h"
#include "platform/report/report_definition.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QPushButton;

namespace platform {
class TButtonEdit;
class TReportPreview;
} // namespace platform

namespace quendor {

class TForm960 : public QDialog {
  Q_OBJECT
public:
  // The file-save dialog of the export: receives the parent, the title and the filter; returns the
  // name typed or an empty text when cancelled.
  using TSaveChooser = std::function<QString(QWidget*, const QString&, const QString&)>;
  // The material search dialog: the chosen material's number, or 0 when nothing was chosen. It is a
  // dialog of the window's own: the window's activation runs again when it returns.
  using TMaterialSearch = std::function<int(QWidget*)>;

  TForm960(TReportDescription description, QWidget* parent);
  ~TForm960() override;

  // The template's handlers. A window whose preview or print differs (a report of its own, a print
  // that leaves it open) replaces the two button handlers; the buttons call the replacement.
  void FormActivate();
  virtual void BotaoVisualizaClick();
  virtual void BotaoImprimeClick();
  void BotaoExcelClick();
  void BotaoFecharClick() { close(); }

  // True when the criteria pass, the statement found rows and ClientDS1 is ready for the report; false
  // after the user was told why. A window whose data does not come from the description's statement
  // (a list collected by the user) replaces it, and binds the pipeline itself (BindPipeline).
  virtual bool Validacao();

  // The report's pages as the preview and the printer get them (Validacao must have succeeded).
  platform::TDisplayList GenerateReport();

  const TReportDescription& Description() const { return Description_; }
  const TReportCriteria& Criteria() const { return *Criteria_; }
  platform::TReport& ppReport1() { return ppReport1_; }
  platform::TClientDataSet& ClientDS1() { return ClientDS1_; }
  // An element of the report by name (ppRelator, ppDBobs1, ...), or null.
  platform::TReportElement* ReportElement(const std::string& name) const;
  // The preview window while it is shown, else null.
  platform::TReportPreview* Preview() const;

  void SetSaveChooser(TSaveChooser chooser) { SaveChooser_ = std::move(chooser); }
  // Replaces the material search of every report window; null brings back the material search dialog
  // TForm126 (the row it is left on is the choice).
  static void SetMaterialSearch(TMaterialSearch search);

  QPushButton* BotaoVisualiza;
  QPushButton* BotaoImprime;
  QPushButton* BotaoExcel;
  QPushButton* BotaoFechar;

  void done(int result) override;

protected:
  // What a replaced Validacao and a window's report of its own work with: ClientDS1's provider and
  // data source, and the mark that ClientDS1 is ready for ppReport1 (GenerateReport refuses without).
  platform::TDataSetProvider& DSprovider1() { return DSprovider1_; }
  platform::TDataSource& DataSource1() { return DataSource1_; }
  void BindPipeline(bool bound) { PipelineBound_ = bound; }

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildWindow();
  void BuildPageFrame();
  void GrowToCriteria();
  void ShowPreview();
  void PrintPages();
  void ExportSpreadsheet();
  void ppReport1PreviewFormCreate(platform::TReportPreview& preview);
  void PosicionaPreview(platform::TReportPreview& preview);
  void ppReport1HeaderBand1BeforePrint();
  void ppReport1DetailBand1BeforePrint();
  void frNumMaterialButtonClick(platform::TButtonEdit& edit);
  void FocusControl(const QString& name);
  // Runs a handler of a button, the activation or a search; an exception it raises is shown as the
  // application shows every unhandled error (platform::TApplication::ShowException).
  void Guarded(const std::function<void()>& handler);
  void Guarded(void (TForm960::*handler)());

  TReportDescription Description_;
  std::unique_ptr<TReportCriteria> Criteria_;

  platform::TReport ppReport1_;
  platform::TReportLabel* ppCliente_ = nullptr;
  platform::TReportLabel* ppSistema_ = nullptr;
  platform::TReportLabel* ppRelator_ = nullptr;
  platform::TReportLabel* ppRodape_ = nullptr;
  TBuiltLayout Layout_;

  platform::TDataSetProvider DSprovider1_;
  platform::TClientDataSet ClientDS1_;
  platform::TDataSource DataSource1_;
  // ppDBPipeline1 bound to DataSource1: the last Validacao succeeded.
  bool PipelineBound_ = false;
  // The observations were asked for ("CheckBox1"), read once per report rather than once per row.
  bool ObservationsAsked_ = false;

  TSaveChooser SaveChooser_;
  QPointer<platform::TReportPreview> Preview_;
  bool ActivatedOnce_ = false;
  bool FirstShow_ = true;
};

} // namespace quendor
