// The label sheets opened from the main window's ribbon over a small folder: bar-code labels collected
// by ranges of numbers and supplier labels of the chosen supplier or all, each previewed from a start
// position, its pages read back from a PDF strip by strip (one strip a column of labels, so the texts
// come in the order they run down the column) and its page drawn as an image whose symbols zbarimg
// decodes.

#include "app/registers/Prog126.h"
#include "app/reports/Prog450.h"
#include "app/reports/Prog480.h"
#include "platform/report/report_print.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/spin_edit.h"
#include "tests/app/movements/note_windows.h"
#include "tests/support/test_scale.h"

#include <QCheckBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <sstream>

namespace quendor::testing {
namespace label_sheets_test {

using qorvan::test::CommandOutput;

// The lines of text pdftotext finds on the first page between `left` and `left + width` millimetres,
// top to bottom, blanks collapsed and empty lines dropped.
std::vector<std::string> StripLines(const platform::TDisplayList& pages, double left, double width) {
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("labels.pdf").toStdString();
  platform::WriteReportPdf(pages, pdf);
  constexpr double points = 72 / 25.4;
  std::ostringstream command;
  command << "pdftotext -f 1 -l 1 -r 72 -x " << std::lround(left * points) << " -y 0 -W "
          << std::lround(width * points) << " -H 842 -layout '" << pdf << "' -";
  std::istringstream text(CommandOutput(command.str()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line, '\n');) {
    line = std::regex_replace(line, std::regex("[ \f]+"), " ");
    line = std::regex_replace(line, std::regex("^ | $"), "");
    if (!line.empty())
      lines.push_back(line);
  }
  return lines;
}

// The symbols zbarimg reads on the first page drawn at 300 dpi, sorted.
std::vector<std::string> Symbols(const platform::TDisplayList& pages) {
  QTemporaryDir dir;
  const QString png = dir.filePath("labels.png");
  EXPECT_TRUE(platform::RenderReportPage(pages.Pages.at(0), 300).save(png));
  std::istringstream text(CommandOutput("zbarimg --quiet --raw '" + png.toStdString() + "'"));
  std::vector<std::string> symbols;
  for (std::string line; std::getline(text, line);)
    symbols.push_back(line);
  std::sort(symbols.begin(), symbols.end());
  return symbols;
}

class LabelSheets : public NoteWindows {
protected:
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('FIXACAO', False)");
    // In number order: the third deactivated, the fifth deleted; the stored bar codes are never what a
    // label prints.
    for (const char* row :
         {"('PARAFUSO', '789001', 'A1', 2, 1234.5, False, Null)",
          "('PORCA', '789002', 'B2', 250, 0.35, False, Null)",
          "('ARRUELA VELHA', Null, 'X1', 9, 1, True, Null)", "('ARRUELA', Null, 'C3', -3, 0, False, Null)",
          "('BUCHA APAGADA', Null, 'X2', 9, 1, False, '2026-01-05')",
          "('PINO', Null, 'D6', 0, 3, False, Null)", "('REBITE', '789007', 'E7', 1, 12.9, False, Null)"})
      Exec(std::string("Insert into T04_MATE (T04_NomeMaterial, T04_CodBarra, T04_Local, T04_EstqAtual, "
                       "T04_Custo, T04_Desativado, T04_Exclusao) Values ") +
           row);
    Exec("Update T04_MATE Set T04_NumGrupo = 1, T04_Unidade = 'UN'");
    for (const char* row :
         {"('ZETA COMERCIO', 'RUA UM 1', 'CENTRO', 'SAO PAULO', 'SP', '01000-000', False, Null)",
          "('ABC PARAFUSOS', 'RUA DOIS 2', 'VILA', Null, Null, '02000-000', False, Null)",
          "('MEIO FIO', 'RUA TRES 3', 'BAIRRO', 'CURITIBA', Null, '80000-000', False, Null)",
          "('SUL VELHO', 'RUA QUATRO', 'X', 'X', 'X', 'X', True, Null)",
          "('FORN APAGADO', 'RUA CINCO', 'X', 'X', 'X', 'X', False, '2026-01-05')"})
      Exec(std::string(
               "Insert into T08_FORN (T08_Fornecedor, T08_ENDERECO, T08_BAIRRO, T08_Cidade, T08_Estado, "
               "T08_CEP, T08_Desativado, T08_Exclusao) Values ") +
           row);
    StartActive();
    dm->vCasasDecVal = 2;
  }

  template <class TEdit = platform::TSpinEdit> static TEdit* Edit(TForm960& form, const QString& name) {
    auto* edit = form.findChild<TEdit*>(name);
    EXPECT_NE(edit, nullptr) << name.toStdString();
    return edit;
  }

  // Types `value` over the spin edit's text and, with `leave`, leaves it with Tab.
  static void Type(TForm960& form, const QString& name, const QString& value, bool leave = false) {
    platform::TSpinEdit* edit = Edit(form, name);
    edit->setFocus();
    edit->selectAll();
    TypeText(edit, value);
    if (leave)
      QTest::keyClick(edit, Qt::Key_Tab);
  }

  // The ribbon's `action` opens the window `formName` for `act`, once it is the active window (exit
  // handlers follow the focus of the active window) and its activation has run: the bar-code labels'
  // list is open, the supplier look-up filled.
  void WithActive(const QString& action, const QString& formName, std::function<void(TForm960&)> act) {
    WithNote(action, formName, [&](TForm960& form) {
      form.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&form, qorvan::test::HangGuardMs()));
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            auto* combo = form.findChild<platform::TDBLookupComboBox*>("frNumFornec");
            return combo != nullptr ? combo->count() > 0 : form.ClientDS1().Active();
          },
          qorvan::test::HangGuardMs()));
      act(form);
    });
  }

  // Runs `act`, answering OK to every message box it shows; gives their texts.
  static std::vector<QString> BoxesDuring(const std::function<void()>& act) {
    std::vector<QString> boxes;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QString text = box->text();
        text.replace('\n', '\r');
        boxes.push_back(text);
        box->button(QMessageBox::Ok)->click();
      }
    });
    poll.start();
    act();
    poll.stop();
    return boxes;
  }

  static std::vector<QString> ClickAdd(TForm960& form) {
    return BoxesDuring(
        [&] { QTest::mouseClick(form.findChild<QPushButton*>("BotaoAdiciona"), Qt::LeftButton); });
  }

  // Types the range and the count of labels and clicks "Adicionar"; gives the message boxes shown.
  static std::vector<QString> Add(TForm960& form, int first, int last, int copies) {
    Type(form, "frInicial", QString::number(first), true);
    Type(form, "frFinal", QString::number(last));
    Type(form, "frQtd", QString::number(copies));
    return ClickAdd(form);
  }

  // Clicks BotaoImprime with the print dialog answered by printing into a PDF file; gives the file's
  // text, blanks collapsed.
  static std::string PrintedText(TForm960& form) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("etiquetas.pdf");
    const platform::TPrintDialogRunner previous =
        platform::SetPrintDialog([&](QPrinter& printer, int, QWidget*) {
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(pdf);
          return true;
        });
    QTest::mouseClick(form.BotaoImprime, Qt::LeftButton);
    platform::SetPrintDialog(previous);
    return std::regex_replace(CommandOutput("pdftotext -layout '" + pdf.toStdString() + "' -"),
                              std::regex(" +"), " ");
  }

  // The number the folder gave the material `name`.
  int Number(const std::string& name) {
    return std::stoi(
        Rows("Select T04_NumMaterial From T04_MATE Where T04_NomeMaterial = '" + name + "'").at(0));
  }

  // The bar-code texts of the collected list, in order.
  static std::vector<std::string> Listed(TForm960& form) {
    std::vector<std::string> codes;
    platform::TClientDataSet& list = form.ClientDS1();
    for (list.First(); !list.Eof(); list.Next())
      codes.push_back(list.FieldByName("T04_CodBarra").AsString());
    return codes;
  }
};

TEST_F(LabelSheets, BarCodeLabelsRunDownTheColumnsFromTheStartPositionAndDecodeToTheirNumbers) {
  // The folder numbers the materials in the order they were written, from wherever it stands.
  const int base = Number("PARAFUSO") - 1;
  const auto C = [base](int offset) {
    return QString::number(base + offset).rightJustified(6, '0').toStdString();
  };
  WithActive("REL_EtiquetaCodBarras", "Form480", [&](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Etiqueta com código de barras");
    EXPECT_FALSE(form.BotaoExcel->isVisible());
    // Leaving the first number proposes the material's stock as the count and itself as the last.
    Type(form, "frInicial", QString::number(base + 1), true);
    EXPECT_EQ(Edit(form, "frQtd")->value(), 2);
    EXPECT_EQ(Edit(form, "frFinal")->value(), base + 1);
    // 1 to 4 twice each: the deactivated 3 is skipped; then 7 once.
    EXPECT_TRUE(Add(form, base + 1, base + 4, 2).empty());
    EXPECT_EQ(Edit(form, "frInicial")->value(), 1);
    EXPECT_EQ(form.focusWidget(), Edit(form, "frInicial"));
    EXPECT_TRUE(Add(form, base + 7, base + 7, 1).empty());
    EXPECT_EQ(Listed(form), (std::vector<std::string>{C(1), C(1), C(2), C(2), C(4), C(4), C(7)}));
    auto* costs = form.findChild<QCheckBox*>("CheckBox1");
    QTest::mouseClick(costs, Qt::LeftButton, {}, QPoint(8, costs->height() / 2));
    ASSERT_TRUE(costs->isChecked());
    // Line 12 of column 1: eleven blank labels first.
    Type(form, "frLinha", "12");
    Type(form, "frColuna", "1");
    const TPreviewCapture capture =
        CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    ASSERT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
    ASSERT_EQ(capture.Pages, 1);
    const platform::TDisplayList& pages = capture.List;
    EXPECT_EQ(StripLines(pages, 0, 42),
              (std::vector<std::string>{"$ 1.234,50", C(1), "A1", "$ 1.234,50", C(1), "A1"}));
    EXPECT_EQ(StripLines(pages, 42, 42),
              (std::vector<std::string>{"$ 0,35", C(2), "B2", "$ 0,35", C(2), "B2", C(4), "C3", C(4), "C3",
                                        "$ 12,90", C(7), "E7"}));
    EXPECT_TRUE(StripLines(pages, 84, 126).empty());
    // The eleven blank labels leave the top of column 1 empty.
    for (const platform::TDrawItem& item : pages.Pages[0].Items)
      if (item.Box().Left < 42 && item.Box().Top < dm->vMargemSuperior + 11 * 21.2)
        EXPECT_TRUE(item.Kind() == platform::TDrawItem::TKind::Text && item.Text().empty()) << item.Text();
    // zbarimg tells each symbol of an image once, however often it is printed.
    EXPECT_EQ(Symbols(pages), (std::vector<std::string>{C(1), C(2), C(4), C(7)}));

    // The list went with the preview: another one finds nothing to print.
    EXPECT_EQ(form.ClientDS1().RecordCount(), 0);
    const TPreviewCapture again =
        CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    EXPECT_FALSE(again.Shown);
    EXPECT_EQ(again.Boxes,
              std::vector<QString>{"Não foram escolhidos os itens para a impressão das etiquetas."});

    // Printed (here into a PDF file through the print dialog), the labels close the window.
    EXPECT_TRUE(Add(form, base + 7, base + 7, 3).empty());
    const std::string printed = PrintedText(form);
    EXPECT_FALSE(form.isVisible());
    size_t labels = 0;
    for (size_t at = printed.find(C(7)); at != std::string::npos; at = printed.find(C(7), at + 1))
      ++labels;
    EXPECT_EQ(labels, 3u) << printed;
  });
}

TEST_F(LabelSheets, BarCodeLabelRangesAreRefusedWithTheirMessagesAndTheCostIsPrintedOnlyWhenAsked) {
  // The folder numbers the materials in the order they were written, from wherever it stands.
  const int base = Number("PARAFUSO") - 1;
  const auto C = [base](int offset) {
    return QString::number(base + offset).rightJustified(6, '0').toStdString();
  };
  WithActive("REL_EtiquetaCodBarras", "Form480", [&](TForm960& form) {
    // The count proposed on leaving the first number: the stock taken to 1 to 9999; no material, no change.
    struct Exit {
      int number;
      int copies;
    } exits[] = {{2, 250}, {4, 1}, {6, 1}, {3, 5}, {5, 5}};
    for (const Exit& exit : exits) {
      Type(form, "frQtd", "5");
      Type(form, "frInicial", QString::number(base + exit.number), true);
      EXPECT_EQ(Edit(form, "frQtd")->value(), exit.copies) << exit.number;
    }
    struct Refusal {
      int first, last;
      QString message;
      QString focus;
    } refusals[] = {{5, 3, "O número final não pode ser anterior ao inicial.", "frFinal"},
                    {3, 3, "Intervalo de itens inexistente.", "frInicial"},
                    {5, 5, "Intervalo de itens inexistente.", "frInicial"}};
    for (const Refusal& refusal : refusals) {
      EXPECT_EQ(Add(form, base + refusal.first, base + refusal.last, 1),
                std::vector<QString>{refusal.message});
      EXPECT_EQ(form.focusWidget(), Edit(form, refusal.focus)) << refusal.message.toStdString();
    }
    EXPECT_EQ(form.ClientDS1().RecordCount(), 0);

    // The search button puts the material chosen into the first number; its dialog activates the
    // window again, which empties a list collected before it.
    EXPECT_TRUE(Add(form, base + 2, base + 2, 1).empty());
    EXPECT_EQ(form.ClientDS1().RecordCount(), 1);
    WhenModalOpens([](QWidget* modal) {
      auto* search = qobject_cast<TForm126*>(modal);
      ASSERT_NE(search, nullptr);
      TypeText(search->frNome, "REBITE");
      QTest::mouseClick(search->BotaoFiltrar, Qt::LeftButton);
      search->close();
    });
    QTest::mouseClick(form.findChild<QPushButton*>("BotaoConsulta1"), Qt::LeftButton);
    EXPECT_EQ(Edit(form, "frInicial")->value(), base + 7);
    EXPECT_EQ(form.focusWidget(), Edit(form, "frQtd"));
    EXPECT_EQ(form.ClientDS1().RecordCount(), 0);

    // Without "Imprimir o valor do material" no cost; line 13 of column 5 is the sheet's last label.
    Type(form, "frFinal", QString::number(base + 7));
    EXPECT_TRUE(ClickAdd(form).empty());
    Type(form, "frLinha", "13");
    Type(form, "frColuna", "5");
    const TPreviewCapture capture =
        CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    ASSERT_TRUE(capture.Shown);
    EXPECT_EQ(capture.Text.find('$'), std::string::npos);
    EXPECT_TRUE(StripLines(capture.List, 0, 168).empty());
    EXPECT_EQ(StripLines(capture.List, 168, 42), (std::vector<std::string>{C(7), "E7"}));
    const platform::TDrawItem* number = nullptr;
    for (const platform::TDrawItem& item : capture.List.Pages[0].Items)
      if (item.Text() == C(7))
        number = &item;
    ASSERT_NE(number, nullptr);
    EXPECT_NEAR(number->Box().Top, dm->vMargemSuperior + 12 * 21.2 + 11.9, 1e-6);
  });
}

TEST_F(LabelSheets, SupplierLabelsOfAllOrOneSupplierByNameAfterTheBlankLabels) {
  WithActive("REL_FornecedoresEtiqueta", "Form450", [&](TForm960& form) {
    EXPECT_EQ(form.windowTitle(), "Etiquetas dos fornecedores");
    // Line 3 of column 2: ten blank labels, the whole first column and two of the second.
    Type(form, "frLinha", "3");
    Type(form, "frColuna", "2");
    const TPreviewCapture all =
        CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    ASSERT_TRUE(all.Shown) << (all.Boxes.empty() ? "" : all.Boxes[0].toStdString());
    EXPECT_TRUE(StripLines(all.List, 0, 106).empty());
    // A city alone keeps its " - "; neither city nor state leaves the line empty.
    EXPECT_EQ(StripLines(all.List, 106, 104),
              (std::vector<std::string>{"ABC PARAFUSOS", "RUA DOIS 2", "VILA", "02000-000", "MEIO FIO",
                                        "RUA TRES 3", "BAIRRO", "CURITIBA -", "80000-000", "ZETA COMERCIO",
                                        "RUA UM 1", "CENTRO", "SAO PAULO - SP", "01000-000"}));
    const platform::TDrawItem* first = nullptr;
    for (const platform::TDrawItem& item : all.List.Pages[0].Items)
      if (item.Text() == "ABC PARAFUSOS")
        first = &item;
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->Box().Left, 107 + 6.6, 1e-6);
    EXPECT_NEAR(first->Box().Top, 12.9 + 2 * 33.9 + 6.35, 1e-6);

    // One supplier, printed through the print dialog into a PDF file: the window stays open.
    auto* combo = Edit<platform::TDBLookupComboBox>(form, "frNumFornec");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return combo->findText("ZETA COMERCIO") >= 0; }, qorvan::test::HangGuardMs()));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != "ZETA COMERCIO"; ++i)
      QTest::keyClick(combo, Qt::Key_Down);
    Type(form, "frLinha", "1");
    Type(form, "frColuna", "1");
    const std::string printed = PrintedText(form);
    EXPECT_TRUE(form.isVisible());
    ExpectTextsInOrder(printed, {"ZETA COMERCIO", "RUA UM 1", "CENTRO", "SAO PAULO - SP", "01000-000"});
    EXPECT_EQ(printed.find("ABC"), std::string::npos);

    // No live, active supplier left: the message, and nothing previewed.
    Exec("Update T08_FORN Set T08_Desativado = True");
    const TPreviewCapture none =
        CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
    EXPECT_FALSE(none.Shown);
    EXPECT_EQ(none.Boxes, std::vector<QString>{"Fornecedor(es) não encontrado(s)."});
  });
}

} // namespace label_sheets_test
} // namespace quendor::testing
