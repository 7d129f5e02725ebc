// The report-window template driven as a user drives it, offscreen, over a real data folder: criteria
// refused, the preview placed and closed, its pages saved as PDF and read back with pdftotext, the top
// margin, printing through the print dialog to a file, the spreadsheet export, activation, and a
// database failure. The two reports are descriptions only (demo_reports.h).

#include "app/reports/Prog960.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_print.h"
#include "platform/report/report_render.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/app_test_support.h"
#include "tests/app/reports/demo_reports.h"
#include "tests/support/command_output.h"
#include "tests/support/test_scale.h"

#include <QCheckBox>
#include <QDate>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QStandardPaths>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace quendor::testing {
namespace report_template_test {

using qorvan::test::CommandOutput;

// The text of a PDF laid out as on the page, blanks collapsed (pdftotext spaces columns its own way).
std::string PdfLayoutText(const std::string& pdf) {
  // Line breaks are kept and only runs of blanks shrink, so an expected row can be written with
  // single blanks however wide the columns are on the page.
  return std::regex_replace(CommandOutput("pdftotext -layout '" + pdf + "' -"), std::regex(" +"), " ");
}

// Edges are measured from the top left corner of the page with y growing downwards, so yMin can be
// compared directly with a top margin in millimetres.
struct Word {
  double xMin, yMin, xMax, yMax; // millimetres
};

// Every word pdftotext -bbox finds on the first page, in reading order.
std::vector<std::pair<std::string, Word>> PdfWords(const std::string& pdf) {
  const std::string html = CommandOutput("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  std::vector<std::pair<std::string, Word>> words;
  std::istringstream lines(html);
  std::string line;
  while (std::getline(lines, line)) {
    // pdftotext writes one word element per line, so a search line by line is enough. Lines
    // without one, such as the page and document tags, are skipped.
    const size_t start = line.find("<word ");
    if (start == std::string::npos)
      continue;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // sscanf returns how many numbers it read. Anything but four means the box is incomplete, and
    // the line is left out rather than entered with zeros.
    if (std::sscanf(line.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &x0,
                    &y0, &x1, &y1) != 4)
      continue;
    // The word itself starts after the '>' that ends the opening tag and runs up to the closing
    // tag. It stays as HTML text: an escaped character is not turned back.
    const size_t open = line.find('>', start) + 1;
    // PDF units are points, 72 to the inch of 25.4 mm, so a word at 72 points lies at 25.4 mm.
    constexpr double mm = 25.4 / 72;
    words.emplace_back(line.substr(open, line.find("</word>") - open),
                       Word{x0 * mm, y0 * mm, x1 * mm, y1 * mm});
  }
  return words;
}

// Matches whole words exactly and returns the first one. A text that occurs several times
// therefore means its topmost use: "Total" finds the column heading, not the later "Total do
// Grupo:".
Word FirstWord(const std::vector<std::pair<std::string, Word>>& words, const std::string& text) {
  for (const auto& [found, word] : words)
    if (found == text)
      return word;
  // The failure is recorded but the test goes on with a box of zeros, because a function that
  // returns a value cannot use a fatal assertion.
  ADD_FAILURE() << "no word '" << text << "' in the PDF";
  return Word{};
}

// Checks that `expected` appear in `text` in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& expected) {
  // The search position moves past each match, so a text listed twice must occur twice: the second
  // "Total do Grupo:" cannot be satisfied by the first one.
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = text.find(line, at);
    // A fatal assertion leaves just this helper. The calling test is marked as failed and carries
    // on with its next statement.
    ASSERT_NE(found, std::string::npos) << "'" << line << "' missing (in order) from:\n" << text;
    at = found + line.size();
  }
}

// Collects the drawn texts page by page in the order of the display list. Each drawn item stays a
// separate entry, which lets Contains compare whole cells.
std::vector<std::string> Texts(const platform::TDisplayList& list) {
  std::vector<std::string> texts;
  for (const platform::TDisplayPage& page : list.Pages)
    for (const platform::TDrawItem& item : page.Items)
      if (item.Kind() == platform::TDrawItem::TKind::Text && !item.Text().empty())
        texts.emplace_back(item.Text());
  return texts;
}

// The line break between entries keeps an expected text from matching across the end of one item
// and the start of the next.
std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts)
    joined += text + "\n";
  return joined;
}

// Compares whole entries, not parts: looking for "PARAFUSOS" does not hit "PARAFUSO 3MM", so a
// group line can be told from its materials.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Puts the print dialog back however a test leaves.
struct TPrintDialogGuard {
  // The runners passed in are lambdas that refer to locals of the test. Declare the guard after
  // those locals, so that it is destroyed first and no runner outlives what it refers to.
  explicit TPrintDialogGuard(platform::TPrintDialogRunner runner) {
    platform::SetPrintDialog(std::move(runner));
  }
  ~TPrintDialogGuard() { platform::SetPrintDialog(nullptr); }
};

// Gives each test the same settings and rows, picked so that the totals can be worked out by hand.
// The March receipts hold 1000 x 0.30 = 300.00, 250.5 x 0.50 = 125.25 and 2.5 x 12.90 = 32.25,
// together 1253 units and 457.50. A changed row changes the expected texts of several tests.
class ReportTemplateTest : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    dm->vCliente = "TARNWELL INDÚSTRIA LTDA";
    dm->vCabecalho = "Quendor 9.4";
    dm->vRodape = "Rodapé configurado";
    dm->vMargemSuperior = 12;
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
    dm->vCheckRelat = false;
    // No key is given, so the groups are numbered from 1 in this order. The materials below refer
    // to them by number, and a later test picks VAZIO as 4, so a new group belongs at the end.
    for (const char* group :
         {"('PARAFUSOS', False)", "('PORCAS', False)", "('ARRUELAS', True)", "('VAZIO', False)"})
      Exec(std::string("INSERT INTO T06_GRUP (T06_NomeGrupo, T06_Desativado) VALUES ") + group);
    // Materials 1 to 5: two of PARAFUSOS, one of PORCAS, one of a deactivated group, one deactivated.
    for (const char* material : {"('PARAFUSO 3MM', 'UN', 1, 1250.5, 0.35, 'A1', '789001', False)",
                                 "('PARAFUSO 5MM', 'UN', 1, 300, 0.5, 'B2', '789002', False)",
                                 "('PORCA 3MM', 'CX', 2, 12.25, 12.9, 'A2', '789003', False)",
                                 "('ARRUELA', 'UN', 3, 40, 0.1, 'C1', '789004', False)",
                                 "('PORCA VELHA', 'UN', 2, 5, 1, 'C2', '789005', True)"})
      Exec(std::string("INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_NumGrupo, T04_EstqAtual, "
                       "T04_Custo, T04_Local, T04_CodBarra, T04_Desativado) VALUES ") +
           material);
    // This single supplier is number 1, the one the receipts below refer to.
    Exec("INSERT INTO T08_FORN (T08_Fornecedor) VALUES ('FORNECEDOR A')");
    // Receipts 1 and 2 in March 2026; 3 before it; 4 deleted; 5 a purchase order.
    for (const char* receipt : {"(1, '2026-03-05', 'NF-100', 'ENTREGA PARCIAL', 'CONFERIR NOTA', True, Null)",
                                "(1, '2026-03-20', 'NF''7 OR 1=1', Null, Null, True, Null)",
                                "(1, '2026-02-10', 'NF-090', Null, Null, True, Null)",
                                "(1, '2026-03-10', 'NF-110', Null, Null, True, '2026-03-11')",
                                "(1, Null, Null, Null, Null, False, Null)"})
      Exec(std::string(
               "INSERT INTO T17_ENT1 (T17_NumFornec, T17_Data, T17_NF, T17_Obs1, T17_Obs2, T17_Entrada, "
               "T17_Exclusao) VALUES ") +
           receipt);
    // The first two values are the receipt and the material. The receipts that must stay out have
    // quantities found nowhere else (77, 999 and 555), so a row that slips into the report can be
    // recognised by its number.
    for (const char* item :
         {"(1, 1, 1000, 0.3, 300)", "(1, 3, 2.5, 12.9, 32.25)", "(2, 2, 250.5, 0.5, 125.25)",
          "(3, 1, 77, 0.3, 23.1)", "(4, 1, 999, 0.3, 299.7)", "(5, 1, 555, 0.3, 166.5)"})
      Exec(
          std::string("INSERT INTO T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total) "
                      "VALUES ") +
          item);
  }

  // The window of `description`, shown and active (its activation has run).
  std::unique_ptr<TForm960> Open(TReportDescription description) {
    // Activation sets the period to its defaults, so a test sets its criteria after this call; set
    // earlier, they would be overwritten.
    auto form = std::make_unique<TForm960>(std::move(description), nullptr);
    EXPECT_TRUE(ShowActive(*form));
    QApplication::processEvents();
    return form;
  }

  // Finds a control by its object name among the window's descendants. T may be a base class such
  // as QWidget where a test needs no more than the focus.
  template <typename T> static T* Control(TForm960& form, const QString& name) {
    T* control = form.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
  }

  // A null QDate leaves the field empty, which is how the refusal test gets a missing start or
  // end.
  static void SetPeriod(TForm960& form, const QDate& start, const QDate& end) {
    Control<platform::TDateEdit>(form, "frData1")->SetDate(start);
    Control<platform::TDateEdit>(form, "frData2")->SetDate(end);
  }
  // Covers receipts 1 and 2, and also the deleted receipt 4. It has to be called again after a
  // preview or a search dialog, because the new activation puts the default period back.
  static void March(TForm960& form) { SetPeriod(form, QDate(2026, 3, 1), QDate(2026, 3, 31)); }

  // Clicks BotaoVisualiza, runs `look` on the preview and closes it with Esc; returns its pages.
  static platform::TDisplayList Preview(TForm960& form,
                                        std::function<void(platform::TReportPreview&)> look = nullptr) {
    platform::TDisplayList pages;
    bool shown = false;
    // The callback is set up before the click, because the click does not return until the modal
    // window has closed.
    WhenModalOpens([&](QWidget* modal) {
      auto* preview = qobject_cast<platform::TReportPreview*>(modal);
      // A message box can open here in place of the preview. It is closed so that the click
      // returns and the test fails with a message instead of hanging.
      if (preview == nullptr) {
        ADD_FAILURE() << "no preview but " << modal->metaObject()->className();
        modal->close();
        return;
      }
      shown = true;
      EXPECT_EQ(form.Preview(), preview);
      // The pages are taken while the preview is open; once the click returns, form.Preview() is
      // null.
      pages = preview->List();
      if (look)
        look(*preview);
      QTest::keyClick(preview, Qt::Key_Escape);
    });
    QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton);
    // Catches a click that opened nothing at all, in which case the callback never ran and the
    // returned list is empty.
    EXPECT_TRUE(shown);
    EXPECT_EQ(form.Preview(), nullptr);
    return pages;
  }

  // Writes into the test's own folder and returns the full path, ready for the pdftotext helpers.
  std::string SavePdf(const platform::TDisplayList& pages, const std::string& name) {
    const std::string pdf = folder.File(name);
    platform::WriteReportPdf(pages, pdf);
    return pdf;
  }

  // The period's default start is fifteen days before today: on 20 March it is 5 March. The
  // default end is today.
  static QDate DefaultStart() { return QDate::currentDate().addDays(-15); }
};

TEST_F(ReportTemplateTest, ARefusedCriterionShowsItsMessageFocusesItsControlAndKeepsWhatWasTyped) {
  struct Case {
    QDate Start, End;
    QString Message;
    QString Focus;
  };
  // The first three periods are refused for what they contain: no start, no end, an end one day
  // before the start. The last is valid but holds no receipts, so the focus is expected on the
  // button that was clicked.
  const Case cases[] = {
      {QDate(), QDate(2026, 3, 31), "A data inicial precisa ser informada.", "frData1"},
      {QDate(2026, 3, 1), QDate(), "A data final precisa ser informada.", "frData2"},
      {QDate(2026, 3, 2), QDate(2026, 3, 1), "A data final tem que ser igual ou posterior à inicial.",
       "frData2"},
      {QDate(2020, 1, 1), QDate(2020, 1, 31), "Entradas de materiais não encontradas.", "BotaoVisualiza"},
  };
  // One window serves the four cases, so each case also shows that a refusal leaves the window
  // usable.
  auto form = Open(ReceiptsByGroup());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message.toStdString());
    SetPeriod(*form, c.Start, c.End);
    // The focus is first put on a control that no case expects, so focus left over from the case
    // before cannot pass for the right answer.
    Control<QWidget>(*form, "frNumGrupo")->setFocus();
    TBoxLog log;
    // The answer is arranged before the click, as the click waits until the box is gone.
    AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(form->BotaoVisualiza, Qt::LeftButton);
    ASSERT_EQ(log.Texts, std::vector<QString>{c.Message});
    QApplication::processEvents();
    QWidget* focus = form->focusWidget();
    QWidget* expected = Control<QWidget>(*form, c.Focus);
    // A date field holds an inner edit that can own the focus, so a descendant of the expected
    // control counts as well.
    EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
        << (focus != nullptr ? focus->objectName().toStdString() : "nothing");
    // The message box took the activation away and gave it back without a new activation: the
    // period is as typed, not back at its defaults.
    EXPECT_EQ(Control<platform::TDateEdit>(*form, "frData1")->Date(), c.Start);
    EXPECT_EQ(form->Preview(), nullptr);
  }
}

TEST_F(ReportTemplateTest, ThePreviewTakesTheConfiguredPlaceAndEscClosesItBringingTheDefaultsBack) {
  QWidget mainWindow;
  mainWindow.setGeometry(40, 50, 900, 640);
  mainWindow.show();
  // The window is a local of this test, so the pointer is taken back at the end, before the window
  // is destroyed.
  dm->SetMainWindow(&mainWindow);
  // With vCheckRelat false the preview opens maximised; with true it takes the exact geometry of
  // the main window, here 900 by 640 at (40, 50).
  for (const bool checkRelat : {false, true}) {
    SCOPED_TRACE(checkRelat);
    dm->vCheckRelat = checkRelat;
    auto form = Open(ReceiptsByGroup());
    EXPECT_EQ(Control<platform::TDateEdit>(*form, "frData1")->Date(), DefaultStart());
    EXPECT_EQ(Control<platform::TDateEdit>(*form, "frData2")->Date(), QDate::currentDate());
    March(*form);
    // The checks run inside the callback because the window state can be read only while the
    // preview is open.
    Preview(*form, [&](platform::TReportPreview& preview) {
      EXPECT_EQ(preview.Zoom(), 100);
      EXPECT_TRUE(preview.windowFlags() & Qt::WindowMaximizeButtonHint);
      if (checkRelat) {
        EXPECT_FALSE(preview.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(preview.geometry(), mainWindow.geometry());
      } else {
        EXPECT_TRUE(preview.windowState() & Qt::WindowMaximized);
      }
    });
    EXPECT_TRUE(form->isVisible());
    // Coming back from the preview is a new activation: the period is at its defaults again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Control<platform::TDateEdit>(*form, "frData1")->Date() == DefaultStart(); },
        qorvan::test::HangGuardMs()));
  }
  dm->SetMainWindow(nullptr);
}

TEST_F(ReportTemplateTest, ThePdfOfThePreviewShowsTheHeaderTheTitleWithItsPeriodAlignedHeadingsAndTotals) {
  auto form = Open(ReceiptsByGroup());
  March(*form);
  const std::string pdf = SavePdf(Preview(*form), "receipts.pdf");
  const std::string text = PdfLayoutText(pdf);
  // The header carries the current date, so the expected text is built when the test runs.
  const std::string today = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
  // Three decimals for quantities and two for values come from the fixture. The first group adds
  // 1000 + 250.5 = 1250.5 and 300 + 125.25 = 425.25; with the second group's 2.5 and 32.25 the
  // grand total is 1253 and 457.50.
  ExpectInOrder(text, {"TARNWELL INDÚSTRIA LTDA " + today, "Quendor 9.4 Página 1 de 1",
                       "Entradas de Materiais por Grupo no Período de 01/03/2026 a 31/03/2026",
                       "Data Número Material Unid. Quantidade Unitário Total",
                       "---------- ------- -------------------------- ----- ------------- ----------- "
                       "--------------",
                       "PARAFUSOS", "05/03/2026 1 PARAFUSO 3MM UN 1.000,000 0,30 300,00",
                       "20/03/2026 2 PARAFUSO 5MM UN 250,500 0,50 125,25", "Total do Grupo: 1.250,500 425,25",
                       "PORCAS", "05/03/2026 1 PORCA 3MM CX 2,500 12,90 32,25", "Total do Grupo: 2,500 32,25",
                       "Total Geral: 1.253,000 457,50", "Rodapé configurado"});
  // Outside the period, deleted, or a purchase order: never listed. Observations only on request.
  for (const char* absent : {"77,000", "999,000", "555,000", "ENTREGA PARCIAL", "Obs.:"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;

  // The headings stand over their columns: right-aligned titles end where the numbers end.
  const auto words = PdfWords(pdf);
  // Each heading is paired with the first number under it, and their right edges may differ by 0.3
  // mm at most.
  for (const auto& [heading, value] : std::vector<std::pair<std::string, std::string>>{
           {"Quantidade", "1.000,000"}, {"Unitário", "0,30"}, {"Total", "300,00"}})
    EXPECT_NEAR(FirstWord(words, heading).xMax, FirstWord(words, value).xMax, 0.3) << heading;
  // "PARAFUSOS" stands higher on the page, but the exact match passes over it and finds the first
  // word of the material's name.
  EXPECT_NEAR(FirstWord(words, "Material").xMin, FirstWord(words, "PARAFUSO").xMin, 0.3);
  EXPECT_NEAR(FirstWord(words, "1.253,000").xMax, FirstWord(words, "Quantidade").xMax, 0.3);

  // Other decimal places and the observations asked for: the same report follows them.
  dm->vCasasDecQtd = 1;
  // The window stays open while the settings change, so this also shows that the decimals are
  // taken at each preview and not once when the window opens.
  dm->vCasasDecVal = 3;
  // Closing the first preview brought the default dates back, so the period is set again.
  March(*form);
  Control<QCheckBox>(*form, "CheckBox1")->setChecked(true);
  const std::string again = PdfLayoutText(SavePdf(Preview(*form), "receipts-obs.pdf"));
  ExpectInOrder(again, {"05/03/2026 1 PARAFUSO 3MM UN 1.000,0 0,300 300,000", "Obs.: ENTREGA PARCIAL",
                        "CONFERIR NOTA", "20/03/2026 2 PARAFUSO 5MM UN 250,5 0,500 125,250",
                        "Total Geral: 1.253,0 457,500"});
}

TEST_F(ReportTemplateTest, TheTopMarginMovesTheHeaderOnThePreviewAndOnThePrintedPages) {
  std::map<int, double> previewTop;
  for (const int margin : {10, 40}) {
    dm->vMargemSuperior = margin;
    auto form = Open(ReceiptsByGroup());
    March(*form);
    const std::string pdf = SavePdf(Preview(*form), "margin" + std::to_string(margin) + ".pdf");
    // Kept for each margin, because the difference between the two and the printed page are
    // compared with it later.
    previewTop[margin] = FirstWord(PdfWords(pdf), "TARNWELL").yMin;
    // The organisation line is the first line of the header, 1 mm under the top rule.
    EXPECT_NEAR(previewTop[margin], margin + 1.0, 1.0) << margin;
  }
  // The distance from the margin to the text is the same in both files and cancels out, so 40 - 10
  // = 30 mm can be checked more tightly than either position.
  EXPECT_NEAR(previewTop[40] - previewTop[10], 30.0, 0.2);

  const std::string printed = folder.File("printed.pdf");
  // Stands in for the user: it directs the printer to a file and accepts, so the printed pages can
  // be measured like the preview's.
  TPrintDialogGuard dialog([&](QPrinter& printer, int, QWidget*) {
    printer.setOutputFileName(QString::fromStdString(printed));
    return true;
  });
  // The margin is still 40 from the last round of the loop, which is why the printed page is
  // compared with previewTop[40].
  auto form = Open(ReceiptsByGroup());
  March(*form);
  QTest::mouseClick(form->BotaoImprime, Qt::LeftButton);
  EXPECT_NEAR(FirstWord(PdfWords(printed), "TARNWELL").yMin, previewTop[40], 0.2);
}

TEST_F(ReportTemplateTest, PrintingGoesThroughTheDialogNamedAfterTheTitleAndClosesTheWindowEitherWay) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    const std::string file = folder.File(accept ? "accepted.pdf" : "cancelled.pdf");
    QString documentName, offeredFile;
    int pages = 0;
    TPrintDialogGuard dialog([&](QPrinter& printer, int pageCount, QWidget*) {
      // The name and the offered file are read before the file is replaced below; afterwards the
      // default could no longer be seen.
      documentName = printer.docName();
      offeredFile = printer.outputFileName();
      pages = pageCount;
      // The file is set on the cancelled round too, so its absence shows that nothing was printed,
      // not that the output went elsewhere.
      printer.setOutputFileName(QString::fromStdString(file));
      return accept;
    });
    auto form = Open(ReceiptsByGroup());
    March(*form);
    QTest::mouseClick(form->BotaoImprime, Qt::LeftButton);
    const QString title = "Entradas de Materiais por Grupo no Período de 01/03/2026 a 31/03/2026";
    EXPECT_EQ(documentName, title);
    EXPECT_EQ(offeredFile,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Report.pdf");
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(form->isVisible());
    // Accepting and cancelling end alike: the window closes with Rejected, so the result does not
    // tell whether anything was printed.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(std::filesystem::exists(file), accept);
    if (accept) {
      ExpectInOrder(PdfLayoutText(file), {title.toStdString(), "Total Geral: 1.253,000 457,50"});
      const std::string info = CommandOutput("pdfinfo '" + file + "'");
      // The document name is also the PDF's title. The title holds no characters special to a
      // regular expression, so it can be put into the pattern as it is.
      EXPECT_TRUE(std::regex_search(info, std::regex("Title: +" + title.toStdString() + "\n"))) << info;
    }
  }
}

TEST_F(ReportTemplateTest, TheExportWritesTheNameAsTypedAndNeverAnExistingOne) {
  struct Case {
    std::vector<std::string> Existing;
    std::string Chosen; // empty: the dialog is cancelled
    QString Message;    // empty: none
    bool Written;
  };
  const QString exists = "Já existe um arquivo com este nome. Operação cancelada.";
  // The name counts as taken if it exists as typed or with ".xls" added, as the third case shows.
  // In the last case the file gets the bare name "relatorio", with no extension.
  const Case cases[] = {
      {{}, "", "", false},
      {{"relatorio"}, "relatorio", exists, false},
      {{"relatorio.xls"}, "relatorio", exists, false},
      {{},
       "relatorio",
       "Arquivo gerado com sucesso.\rQuando for o caso, será necessário formatar as colunas\r"
       "numéricas que sejam data para o formato numérico de data.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chosen + " " + c.Message.toStdString());
    // A new folder for each case, so files from one case are not found as existing in the next.
    qorvan::test::TempDir target;
    for (const std::string& name : c.Existing)
      std::ofstream(target.File(name)) << "old";
    auto form = Open(ReceiptsByGroup());
    EXPECT_TRUE(form->BotaoExcel->isVisible());
    March(*form);
    QString title, filter;
    form->SetSaveChooser([&](QWidget*, const QString& dialogTitle, const QString& dialogFilter) {
      title = dialogTitle;
      filter = dialogFilter;
      // An empty string is what the chooser returns when the user cancels; the window then shows
      // no message.
      return c.Chosen.empty() ? QString() : QString::fromStdString(target.File(c.Chosen));
    });
    TBoxLog log;
    // An answer is prepared just where a message is due. On a cancelled export the log has to stay
    // empty.
    if (!c.Message.isEmpty())
      AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(form->BotaoExcel, Qt::LeftButton);
    EXPECT_EQ(title, "Gravar em formato XLS");
    EXPECT_EQ(filter, "Pasta de Trabalho do Excel (*.xlsx)");
    EXPECT_EQ(log.Texts, c.Message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.Message});
    // The old contents are read back, so a refusal that had already emptied or overwritten the
    // file would be noticed.
    for (const std::string& name : c.Existing) {
      std::ifstream kept(target.File(name));
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
    }
    if (c.Written) {
      EXPECT_FALSE(std::filesystem::exists(target.File("relatorio.xls")));
      // An xlsx file is a zip archive whose cell texts are kept in sharedStrings.xml, so headings
      // and values can be searched without a spreadsheet program.
      const std::string strings =
          CommandOutput("unzip -p '" + target.File("relatorio") + "' xl/sharedStrings.xml");
      for (const char* text : {"NOMEGRUPO", "NUMNOTA", "OBS2", "PARAFUSOS", "PARAFUSO 5MM", "NF-100"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
      // NF-090 is the February receipt: the export follows the same period as the preview.
      EXPECT_EQ(strings.find("NF-090"), std::string::npos);
    }
    EXPECT_TRUE(form->isVisible());
  }

  // A name that cannot be written: the error is shown and the window stays as it was.
  auto form = Open(ReceiptsByGroup());
  March(*form);
  form->SetSaveChooser([&](QWidget*, const QString&, const QString&) {
    // The folder in this path does not exist, so the file cannot be created.
    return QString::fromStdString(folder.File("no-such-folder/relatorio"));
  });
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  QTest::mouseClick(form->BotaoExcel, Qt::LeftButton);
  // Fatal, because the next lines read the first entry of the log.
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_TRUE(log.Texts[0].startsWith("Ocorreu um erro gerar ao gerar o relatório no excel.\r"))
      << log.Texts[0].toStdString();
  // The text must be longer than its fixed opening, so some detail of the error follows it.
  EXPECT_GT(log.Texts[0].size(), QString("Ocorreu um erro gerar ao gerar o relatório no excel.\r").size());

  TReportDescription noExport = ReceiptsByGroup();
  noExport.OffersExport = false;
  EXPECT_FALSE(Open(std::move(noExport))->BotaoExcel->isVisible());
}

TEST_F(ReportTemplateTest, ActivationWithoutTheDataFilesShowsItsMessageOnceAndClosesTheWindow) {
  // The table is closed first, so that activation has to open it again from files that are gone.
  dm->T03_CONFIG().Close();
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    if (QString::fromStdString(entry.path().filename().string()).startsWith("T03_CONF", Qt::CaseInsensitive))
      std::filesystem::remove(entry.path());
  // Built directly and not with Open, which expects the window to be shown and active; this one
  // closes itself during activation.
  TForm960 form(ReceiptsByGroup(), nullptr);
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  form.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, qorvan::test::HangGuardMs()));
  // Leaves time for a second message to turn up, so that the single entry checked below really
  // means once.
  QTest::qWait(100);
  EXPECT_EQ(log.Texts,
            std::vector<QString>{"Não foi possível acessar os arquivos de dados. Tente novamente."});
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(ReportTemplateTest, EscClosesTheWindowWhateverHasTheFocusAndClosingReleasesTheSettingsTable) {
  auto form = Open(ReceiptsByGroup());
  // The settings table is open for as long as the window is; the check after Esc shows that
  // closing releases it.
  EXPECT_TRUE(dm->T03_CONFIG().Active());
  // The description names the first control to focus.
  EXPECT_EQ(form->focusWidget(), Control<QWidget>(*form, "frNumGrupo"));
  form->BotaoImprime->setFocus();
  QTest::keyClick(form->BotaoImprime, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(dm->T03_CONFIG().Active());

  // Closing leaves the control that has the focus: a half-typed date is refused there, and the window
  // closes all the same.
  form = Open(ReceiptsByGroup());
  auto* start = Control<platform::TDateEdit>(*form, "frData1");
  // The default date is cleared first, so the four digits typed next are the whole content of the
  // field.
  start->Clear();
  start->setFocus();
  TypeText(start->Edit(), "3103");
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  // Esc closes the window, which takes the focus from the field and so triggers its check. The
  // refusal is shown once and does not keep the window open.
  QTest::keyClick(start->Edit(), Qt::Key_Escape);
  EXPECT_EQ(log.Texts, std::vector<QString>{platform::TDateEdit::kInvalidDateText});
  EXPECT_FALSE(form->isVisible());
}

TEST_F(ReportTemplateTest, CriteriaReachTheStatementOnlyAsBoundParameters) {
  struct Case {
    int Group;      // 0: none
    QString Number; // material number as typed
    QString Note;   // note number as typed
    std::vector<std::string> Materials;
  };
  // A number of 0 or blank does not filter. The note in lower case with outer blanks still finds
  // receipt 2, so blanks are trimmed, case is ignored and the quote is plain data. "%" finds
  // nothing because it is no wildcard here. Group 1 with material 3, which belongs to group 2, is
  // empty because the criteria are combined.
  const Case cases[] = {
      {0, "0", "", {"PARAFUSO 3MM", "PARAFUSO 5MM", "PORCA 3MM"}},
      {2, "0", "", {"PORCA 3MM"}},
      {0, "2", "", {"PARAFUSO 5MM"}},
      {0, "", "  nf'7 or 1=1 ", {"PARAFUSO 5MM"}},
      {0, "0", "%", {}},
      {1, "3", "", {}},
  };
  auto form = Open(ReceiptsByGroup());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Note.toStdString() + c.Number.toStdString());
    March(*form);
    // -1 clears the choice left by the case before, since the same window is used throughout.
    Control<platform::TDBLookupComboBox>(*form, "frNumGrupo")->SetKeyValue(c.Group == 0 ? -1 : c.Group);
    Control<platform::TButtonEdit>(*form, "frNumMaterial")->setText(c.Number);
    Control<QLineEdit>(*form, "frNF")->setText(c.Note);
    // With no rows a message box comes up instead of a preview, and Preview would report that as a
    // failure, so these cases click for themselves.
    if (c.Materials.empty()) {
      TBoxLog log;
      AnswerNextBox(log, QMessageBox::Ok);
      QTest::mouseClick(form->BotaoVisualiza, Qt::LeftButton);
      EXPECT_EQ(log.Texts, std::vector<QString>{"Entradas de materiais não encontradas."});
      continue;
    }
    const std::vector<std::string> texts = Texts(Preview(*form));
    // Each material is checked both ways: present if the case lists it, absent if it does not.
    for (const char* material : {"PARAFUSO 3MM", "PARAFUSO 5MM", "PORCA 3MM"})
      EXPECT_EQ(Contains(texts, material),
                std::find(c.Materials.begin(), c.Materials.end(), material) != c.Materials.end())
          << material;
  }
}

TEST_F(ReportTemplateTest, AnotherDescriptionWorksWithNoCodeOfItsOwn) {
  auto form = Open(MaterialsByGroup());
  EXPECT_EQ(form->windowTitle(), "Relação de Materiais - Simplificado");
  // This report focuses the preview button first, where the receipts report starts on the group.
  EXPECT_EQ(form->focusWidget(), form->BotaoVisualiza);

  // Grouped by group and ordered by name: deactivated materials and groups left out.
  std::vector<std::string> texts = Texts(Preview(*form));
  // The totals add the current stock: 1250.5 + 300 = 1550.5 for PARAFUSOS, and with the 12.25 of
  // PORCAS 1562.75. ARRUELA is active but its group is not, PORCA VELHA is the reverse, and VAZIO
  // has no materials, so it gets no group line.
  ExpectInOrder(Joined(texts),
                {"Relação de Materiais - Simplificado", "Nome do Material", "PARAFUSOS", "PARAFUSO 3MM",
                 "0,35", "1.250,500", "PARAFUSO 5MM", "Total do Grupo:", "1.550,500", "PORCAS", "PORCA 3MM",
                 "12,90", "12,250", "Total do Grupo:", "12,250", "Total Geral:", "1.562,750"});
  for (const char* absent : {"ARRUELA", "ARRUELAS", "PORCA VELHA", "VAZIO"})
    EXPECT_FALSE(Contains(texts, absent)) << absent;

  // One list by location: no group lines, only the grand total.
  Control<QCheckBox>(*form, "CheckBox1")->setChecked(false);
  // Ordered by location, PORCA 3MM at A2 comes between the two PARAFUSO rows at A1 and B2, an
  // order that grouping could not give.
  Control<QRadioButton>(*form, "RadioGroup1_3")->setChecked(true);
  texts = Texts(Preview(*form));
  ExpectInOrder(Joined(texts),
                {"PARAFUSO 3MM", "A1", "PORCA 3MM", "A2", "PARAFUSO 5MM", "B2", "Total Geral:", "1.562,750"});
  for (const char* absent : {"PARAFUSOS", "PORCAS", "Total do Grupo:"})
    EXPECT_FALSE(Contains(texts, absent)) << absent;

  // A group without active materials.
  Control<platform::TDBLookupComboBox>(*form, "frNumGrupo")->SetKeyValue(4);
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  QTest::mouseClick(form->BotaoVisualiza, Qt::LeftButton);
  EXPECT_EQ(log.Texts, std::vector<QString>{"Materiais não encontrados."});
}

TEST_F(ReportTemplateTest, TheMaterialSearchFillsTheNumberAndItsDialogBringsTheDefaultsBack) {
  int chosen = 0;
  // The search is set on the class, not on one window, and the lambda refers to a local of this
  // test, so it is taken out again at the end.
  TForm960::SetMaterialSearch([&](QWidget* parent) {
    QDialog dialog(parent);
    // The search opens a real modal dialog that closes at once, so the window loses its activation
    // and gets it back as it would with a user.
    WhenModalOpens([](QWidget* modal) { modal->close(); });
    dialog.exec();
    return chosen;
  });
  auto form = Open(ReceiptsByGroup());
  auto* number = Control<platform::TButtonEdit>(*form, "frNumMaterial");
  for (const int choice : {0, 3}) {
    SCOPED_TRACE(choice);
    chosen = choice;
    March(*form);
    // A number is already in the field, so the case where nothing is chosen (0) can show that it
    // is kept.
    number->setText("2");
    number->setFocus();
    QTest::keyClick(number, Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(number->text(), choice == 0 ? "2" : "3");
    // With nothing chosen the focus stays on the number; after a choice it moves on to the start
    // date.
    QWidget* expected = choice == 0 ? static_cast<QWidget*>(number) : Control<QWidget>(*form, "frData1");
    QWidget* focus = form->focusWidget();
    EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus));
    // The search dialog's closing is a new activation.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Control<platform::TDateEdit>(*form, "frData1")->Date() == DefaultStart(); },
        qorvan::test::HangGuardMs()));
  }
  // Only the dates went back to their defaults. The number 3 from the last round still applies, so
  // the preview lists PORCA 3MM and leaves PARAFUSO 3MM out.
  March(*form);
  const std::vector<std::string> texts = Texts(Preview(*form));
  EXPECT_TRUE(Contains(texts, "PORCA 3MM"));
  EXPECT_FALSE(Contains(texts, "PARAFUSO 3MM"));
  TForm960::SetMaterialSearch(nullptr);
}

TEST_F(ReportTemplateTest, AQueryFailureReachesTheTopLevelHandlerAndNothingIsPrinted) {
  bool dialogShown = false;
  // The assignment records the call and also returns true, so the dialog would accept if it were
  // ever reached.
  TPrintDialogGuard dialog([&](QPrinter&, int, QWidget*) { return dialogShown = true; });
  auto form = Open(ReceiptsByGroup());
  March(*form);
  // Dropped after the window has opened, so the failure comes from the report's own query at the
  // click and not from activation.
  Exec("DROP TABLE T18_ENT2");
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  QTest::mouseClick(form->BotaoImprime, Qt::LeftButton);
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_NE(log.Texts[0].indexOf("T18_ENT2", 0, Qt::CaseInsensitive), -1) << log.Texts[0].toStdString();
  EXPECT_FALSE(dialogShown);
  // No wait cursor may be left behind after the failure, and the window stays open, although a
  // print or a cancelled dialog would have closed it.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form->isVisible());
}

} // namespace report_template_test
} // namespace quendor::testing
