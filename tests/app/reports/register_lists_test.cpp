// The register lists opened from the main window's ribbon over a small folder: each previewed and its
// pages read back from a PDF with pdftotext (title, heading, rows in order, totals), the rows a list
// leaves out, its "not found" message, and the columns its spreadsheet export writes.

#include "tests/app/movements/note_windows.h"

#include "platform/ui/db_lookup_combo.h"
#include "tests/support/test_scale.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>

namespace quendor::testing {
namespace register_lists_test {

using qorvan::test::CommandOutput;

struct ListCase {
  QString Action;
  QString Form;
  QString Choice; // the radio button to tick, if any
  std::vector<std::string> InOrder;
  std::vector<std::string> Absent;
  std::vector<std::string> Exported; // strings of the spreadsheet (titles and values)
  std::vector<std::string> NotExported;
  QString Group;        // chosen in frNumGrupo, if any
  bool Ungroup = false; // "Separar os itens por grupo." unticked
};

class RegisterLists : public NoteWindows {
protected:
  void SetUp() override {
    NoteWindows::SetUp();
    PrepareFolder();
    // Per register: two live, active rows (given out of order), one deactivated, one deleted.
    for (const char* row : {"('MANUTENCAO', False, Null)", "('ADMINISTRACAO', False, Null)",
                            "('CC VELHO', True, Null)", "('CC APAGADO', False, '2026-01-05')"})
      Exec(std::string("Insert into T07_CC (T07_CentroCusto, T07_Desativado, T07_Exclusao) Values ") + row);
    for (const char* row : {"('PARAFUSOS', False, Null)", "('ARRUELAS', False, Null)",
                            "('GRUPO VELHO', True, Null)", "('GRUPO APAGADO', False, '2026-01-05')"})
      Exec(std::string("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado, T06_Exclusao) Values ") + row);
    for (const char* row : {"('MARIA SOUZA', False, Null)", "('JOAO LIMA', False, Null)",
                            "('FUNC VELHO', True, Null)", "('FUNC APAGADO', False, '2026-01-05')"})
      Exec(std::string("Insert into T16_FUNC (T16_Funcionario, T16_Desativado, T16_Exclusao) Values ") + row);
    Exec("Insert into T08_FORN (T08_Fornecedor, T08_TELEFONE1, T08_INTERNET, T08_Desativado) Values "
         "('ZETA COMERCIO', '(11) 5555-0001', 'zeta@zeta.com', False)");
    Exec("Insert into T08_FORN (T08_Fornecedor, T08_RazaoSocial, T08_CONTATO, T08_TELEFONE1, T08_TELEFONE2, "
         "T08_FAX, T08_ENDERECO, T08_BAIRRO, T08_Cidade, T08_Estado, T08_CEP, T08_PONTOREFER, T08_INTERNET, "
         "T08_SITE, T08_OBS1, T08_OBS2, T08_CNPJ2, T08_INSCRICAO, T08_Desativado) Values ('ABC PARAFUSOS', "
         "'ABC INDUSTRIA LTDA', 'PEDRO', '(11) 4444-0001', '(11) 4444-0002', '(11) 4444-0003', "
         "'RUA DAS FLORES 10', 'CENTRO', 'SAO PAULO', 'SP', '01000-000', 'PERTO DA PRACA', 'abc@abc.com', "
         "'www.abc.com', 'ENTREGA AS SEGUNDAS', 'PAGAMENTO 30 DIAS', '12.345.678/0001-90', '111.222.333', "
         "False)");
    Exec("Insert into T08_FORN (T08_Fornecedor, T08_TELEFONE1, T08_Desativado) Values "
         "('SUL VELHO', '(51) 3333-0001', True)");
    Exec("Insert into T08_FORN (T08_Fornecedor, T08_Desativado, T08_Exclusao) Values "
         "('FORN APAGADO', False, '2026-01-05')");
    // Materials, by number: 1 and 2 of PARAFUSOS (2 at its minimum exactly), 3 and 4 of ARRUELAS (3
    // with no minimum and a negative stock, 4 above its ideal stock), 5 deactivated, 6 of a deactivated
    // group, 7 deleted.
    for (const char* row :
         {"('PARAFUSO 5MM', 1, 'UN', '789002', 'FAB-5', 'B2', 10, 30, 9.5, 0.5, 0.05, '7318', 'ACO INOX', "
          "False, "
          "Null)",
          "('PARAFUSO 3MM', 1, 'UN', '789001', 'FAB-3', 'A1', 10, 30, 10, 0.35, 0, Null, Null, False, Null)",
          "('ARRUELA LISA', 2, 'CX', '789003', 'FAB-9', 'C1', 0, 0, -4, 12.9, 0, Null, Null, False, Null)",
          "('ARRUELA PRESSAO', 2, 'UN', '789000', 'FAB-1', 'A9', 5, 2, 4, 1.25, 0, Null, Null, False, Null)",
          "('PORCA DESATIVADA', 1, 'UN', Null, Null, 'D1', 10, 20, 0, 1, 0, Null, Null, True, Null)",
          "('PINO', 3, 'UN', Null, Null, 'D2', 10, 20, 0, 1, 0, Null, Null, False, Null)",
          "('BUCHA APAGADA', 1, 'UN', Null, Null, 'D3', 10, 20, 0, 1, 0, Null, Null, False, '2026-01-05')"})
      Exec(std::string("Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_Unidade, T04_CodBarra, "
                       "T04_NumOriginal, T04_Local, T04_EstqMinimo, T04_EstqIdeal, T04_EstqAtual, T04_Custo, "
                       "T04_Peso, T04_NCM, T04_Obs, T04_Desativado, T04_Exclusao) Values ") +
           row);
    StartActive();
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  // Chooses the group `name` in frNumGrupo with the keyboard.
  static void ChooseGroup(TForm960& form, const QString& name) {
    auto* combo = form.findChild<platform::TDBLookupComboBox*>("frNumGrupo");
    ASSERT_NE(combo, nullptr);
    // The list is filled by the window's activation, which may still be on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->findText(name) >= 0; }, qorvan::test::HangGuardMs()))
        << name.toStdString();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != name; ++i)
      QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), name);
  }

  // Ticks the radio button captioned `caption` of the window.
  static void Choose(TForm960& form, const QString& caption) {
    for (QRadioButton* radio : form.findChildren<QRadioButton*>())
      if (radio->text() == caption) {
        radio->setFocus();
        QTest::keyClick(radio, Qt::Key_Space);
        ASSERT_TRUE(radio->isChecked());
        return;
      }
    ADD_FAILURE() << "no radio button " << caption.toStdString();
  }

  // Opens the case's window, sets its criteria, previews it and reads its pages and export back.
  void CheckList(const ListCase& c) {
    SCOPED_TRACE(c.Form.toStdString() + " " + c.Choice.toStdString() + " " + c.Group.toStdString());
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      EXPECT_TRUE(form.BotaoExcel->isVisible());
      if (!c.Group.isEmpty())
        ChooseGroup(form, c.Group);
      if (c.Ungroup)
        QTest::keyClick(form.findChild<QCheckBox*>("CheckBox1"), Qt::Key_Space);
      if (!c.Choice.isEmpty())
        Choose(form, c.Choice);
      const TPreviewCapture capture =
          CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
      ASSERT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
      ExpectTextsInOrder(capture.Text, c.InOrder);
      for (const std::string& text : c.Absent)
        EXPECT_EQ(capture.Text.find(text), std::string::npos) << text;
      if (c.Exported.empty())
        return;
      const std::string strings = ExportStrings(form);
      for (const std::string& text : c.Exported)
        EXPECT_NE(strings.find(text), std::string::npos) << text;
      for (const std::string& text : c.NotExported)
        EXPECT_EQ(strings.find(text), std::string::npos) << text;
    });
  }

  // The export of the window's data into a new file, read back as its table's strings.
  static std::string ExportStrings(TForm960& form) {
    qorvan::test::TempDir target;
    const std::string file = target.File("lista");
    form.SetSaveChooser(
        [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(file); });
    TBoxLog log;
    AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(form.BotaoExcel, Qt::LeftButton);
    EXPECT_EQ(log.Texts.size(), 1u);
    return std::filesystem::exists(file) ? CommandOutput("unzip -p '" + file + "' xl/sharedStrings.xml")
                                         : std::string();
  }
};

TEST_F(RegisterLists, EachListPrintsItsLiveRowsByNameWithTheirCount) {
  const std::string dashes40(40, '-');
  const ListCase cases[] = {
      {"REL_RelacaoCC",
       "Form405",
       "",
       {"Relação dos Centros de Custos", "Centro de Custo", dashes40, "ADMINISTRACAO", "MANUTENCAO",
        "Total ...: 2"},
       {"CC VELHO", "CC APAGADO"},
       {"CentroCusto", "ADMINISTRACAO", "MANUTENCAO"},
       {"CC VELHO", "T07_NumCC"}},
      {"REL_RelacaoGrupos",
       "Form408",
       "",
       {"Relação dos Grupos", "Nome do Grupo", dashes40, "ARRUELAS", "PARAFUSOS", "Total ...: 2"},
       {"GRUPO VELHO", "GRUPO APAGADO"},
       {"NomeGrupo", "ARRUELAS"},
       {"GRUPO VELHO"}},
      {"REL_RelacaoFuncionarios",
       "Form410",
       "",
       {"Relação dos Funcionários", "Nome do Funcionário", dashes40, "JOAO LIMA", "MARIA SOUZA",
        "Total ...: 2"},
       {"FUNC VELHO", "FUNC APAGADO"},
       {"Funcionario", "JOAO LIMA"},
       {"FUNC VELHO"}},
      {"REL_FornecedoresResumida",
       "Form440",
       "",
       {"Relação dos fornecedores (resumido)", "Nome do Fornecedor Telefone 1 Email",
        "ABC PARAFUSOS (11) 4444-0001 abc@abc.com", "ZETA COMERCIO (11) 5555-0001 zeta@zeta.com",
        "Total ...: 2"},
       {"SUL VELHO", "FORN APAGADO"},
       {"FORNECEDOR", "TELEFONE1", "EMAIL", "DESATIVADO", "ABC PARAFUSOS"},
       {"SUL VELHO", "T08_CONTATO", "PEDRO"}},
      {"REL_FornecedoresResumida",
       "Form440",
       "Os Desativados",
       {"Relação dos fornecedores (resumido)", "SUL VELHO (51) 3333-0001", "Total ...: 1"},
       {"ABC PARAFUSOS", "ZETA COMERCIO", "FORN APAGADO"},
       {"SUL VELHO"},
       {"ABC PARAFUSOS"}},
      {"REL_FornecedoresResumida",
       "Form440",
       "Todos",
       {"ABC PARAFUSOS", "SUL VELHO", "ZETA COMERCIO", "Total ...: 3"},
       {"FORN APAGADO"},
       {},
       {}},
      {"REL_FornecedoresCompleta",
       "Form445",
       "",
       {"Relação dos fornecedores (completa)", "Número ......: 2", "Fornecedor ..: ABC PARAFUSOS",
        "Razão Social : ABC INDUSTRIA LTDA", "Contato .....: PEDRO CNPJ ........: 12.345.678/0001-90",
        "Telefone 1 ..: (11) 4444-0001 Inscr. Estad.: 111.222.333", "Telefone 2 ..: (11) 4444-0002",
        "Fax .........: (11) 4444-0003", "Endereço ....: RUA DAS FLORES 10 CEP .........: 01000-000",
        "Bairro ......: CENTRO Estado ......: SP", "Cidade ......: SAO PAULO Desativado",
        "Ponto Refer. : PERTO DA PRACA", "e-mail ......: abc@abc.com", "site ........: www.abc.com",
        "Observações .: ENTREGA AS SEGUNDAS", "PAGAMENTO 30 DIAS", "Número ......: 1",
        "Fornecedor ..: ZETA COMERCIO", "Total ...: 2"},
       {"SUL VELHO", "FORN APAGADO"},
       {"T08_Fornecedor", "T08_CONTATO", "PEDRO", "PAGAMENTO 30 DIAS"},
       {"SUL VELHO"}},
  };
  for (const ListCase& c : cases)
    CheckList(c);
}

TEST_F(RegisterLists, AListWithNothingToPrintSaysSoAndPreviewsNothing) {
  struct Case {
    QString Action, Form, Choice;
    QString Message;
  };
  // No supplier is deactivated any more; then every row is deleted.
  Exec("Update T08_FORN Set T08_Desativado = False");
  const Case beforeDeletion = {"REL_FornecedoresResumida", "Form440", "Os Desativados",
                               "Fornecedores não encontrados."};
  const Case afterDeletion[] = {
      {"REL_RelacaoCC", "Form405", "", "Centro de custo não encontrado."},
      {"REL_RelacaoGrupos", "Form408", "", "Grupos não encontrados."},
      {"REL_RelacaoFuncionarios", "Form410", "", "Funcionários não encontrados."},
      {"REL_FornecedoresResumida", "Form440", "Todos", "Fornecedores não encontrados."},
      {"REL_FornecedoresCompleta", "Form445", "", "Fornecedores não encontrados."},
  };
  auto check = [this](const Case& c) {
    SCOPED_TRACE(c.Form.toStdString());
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      if (!c.Choice.isEmpty())
        Choose(form, c.Choice);
      const TPreviewCapture capture =
          CapturePreview([&] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
      EXPECT_FALSE(capture.Shown);
      EXPECT_EQ(capture.Boxes, std::vector<QString>{c.Message});
    });
  };
  check(beforeDeletion);
  for (const char* table : {"T07_CC Set T07_Exclusao", "T06_GRUP Set T06_Exclusao",
                            "T16_FUNC Set T16_Exclusao", "T08_FORN Set T08_Exclusao"})
    Exec(std::string("Update ") + table + " = '2026-02-01'");
  for (const Case& c : afterDeletion)
    check(c);
}

TEST_F(RegisterLists, MaterialListsPrintLiveActiveMaterialsInTheChosenOrderWithTheirTotals) {
  const std::vector<std::string> hidden = {"PORCA DESATIVADA", "PINO", "BUCHA APAGADA"};
  auto with = [&hidden](std::vector<std::string> more) {
    more.insert(more.end(), hidden.begin(), hidden.end());
    return more;
  };
  const ListCase cases[] = {
      {"REL_MaterialSimplificado",
       "Form425",
       "",
       {"Relação de Materiais - Simplificado", "Nome do Material No.Item Local Cód.Barras Und. Estoq. Atual",
        "ARRUELAS", "ARRUELA LISA 3 C1 789003 CX -4,000", "ARRUELA PRESSAO 4 A9 789000 UN 4,000",
        "Total do Grupo: 0,000", "PARAFUSOS", "PARAFUSO 3MM 2 A1 789001 UN 10,000",
        "PARAFUSO 5MM 1 B2 789002 UN 9,500", "Total do Grupo: 19,500", "Total Geral: 19,500"},
       hidden,
       {"NOMEGRUPO", "NOMEMATERIAL", "NUMMATERIAL", "LOCAL", "CODBARRA", "UNIDADE", "ESTQATUAL",
        "ARRUELA LISA"},
       {"NUMORIGINAL", "FAB-9", "PINO"}},
      // Not grouped, by location: one list across the groups and only the grand total.
      {"REL_MaterialSimplificado",
       "Form425",
       "Local",
       {"PARAFUSO 3MM 2 A1", "ARRUELA PRESSAO 4 A9", "PARAFUSO 5MM 1 B2", "ARRUELA LISA 3 C1",
        "Total Geral: 19,500"},
       with({"Total do Grupo", "PARAFUSOS", "ARRUELAS"}),
       {},
       {},
       "",
       true},
      {"REL_MaterialSimplificado",
       "Form425",
       "Número do material",
       {"ARRUELAS", "ARRUELA LISA 3", "ARRUELA PRESSAO 4", "Total do Grupo: 0,000", "Total Geral: 0,000"},
       with({"PARAFUSO"}),
       {},
       {},
       "ARRUELAS"},
      {"REL_MaterialSimplificado2",
       "Form427",
       "Número do fabricante",
       {"Relação de Materiais - Simplificado Mod. 2",
        "Nome do Material No.Item Local No.Fabricante Estoq. Atual", "ARRUELAS",
        "ARRUELA PRESSAO 4 A9 FAB-1 4,000", "ARRUELA LISA 3 C1 FAB-9 -4,000", "Total do Grupo: 0,000",
        "PARAFUSOS", "PARAFUSO 3MM 2 A1 FAB-3 10,000", "PARAFUSO 5MM 1 B2 FAB-5 9,500",
        "Total Geral: 19,500"},
       with({"789003"}),
       {"NUMORIGINAL", "FAB-9"},
       {"CODBARRA", "UNIDADE", "789003"}},
      {"REL_Material",
       "Form400",
       "Pelo número do material",
       {"Listagem de Materiais",
        "ARRUELAS",
        "Nome do Material Número Estoque Mínimo",
        "Código de barras / Peso (em Kg) Unid. Estoque Ideal",
        "Número do Fabricante / NCM Local Estq. Atual Valor de Custo",
        "ARRUELA LISA 3 0,000 12,90",
        "789003 CX 0,000",
        "FAB-9 C1 -4,000",
        "ARRUELA PRESSAO 4 5,000 1,25",
        "Sub-Total: 2 Qtd. total em estoque: 0",
        "PARAFUSOS",
        "PARAFUSO 5MM 1 10,000 0,50",
        "789002 0,050 UN 30,000",
        "FAB-5 7318 B2 9,500",
        "ACO INOX",
        "PARAFUSO 3MM 2 10,000 0,35",
        "789001 UN 30,000",
        "FAB-3 A1 10,000",
        "Sub-Total: 2 Qtd. total em estoque: 19,5",
        "Total ...: 4 Qtd. total em estoque: 19,5"},
       hidden,
       {"T04_NOMEMATERIAL", "T04_OBS", "T06_NOMEGRUPO", "ACO INOX"},
       {"PINO"}},
      {"REL_EstoqueMinimo",
       "Form420",
       "",
       {"Relação dos Materiais com Estoque Mínimo", "ARRUELAS", "Unid. Estq.Mínimo Estq. Atual",
        "Material Número Local Estq. Ideal Sugestão", "ARRUELA PRESSAO 4 UN 5,000 4,000",
        "FAB-1 A9 2,000 -2,000", "1 Item(s) com estoque mínimo desse grupo.", "PARAFUSOS",
        "PARAFUSO 5MM 1 UN 10,000 9,500", "FAB-5 B2 30,000 20,500",
        "1 Item(s) com estoque mínimo desse grupo.", "2 Item(s) com estoque mínimo (Geral)."},
       with({"PARAFUSO 3MM", "ARRUELA LISA"}),
       {"NOMEGRUPO", "ESTQMINIMO", "ESTQIDEAL", "SUGESTAO", "ARRUELA PRESSAO"},
       {"PARAFUSO 3MM", "CODBARRA"}},
  };
  for (const ListCase& c : cases)
    CheckList(c);
}

TEST_F(RegisterLists, AMaterialListOfAGroupWithoutLiveMaterialsSaysSo) {
  Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('VAZIO', False)");
  Exec("Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_Desativado) Values ('SEM USO', 5, True)");
  for (const auto& [action, form] : {std::pair<QString, QString>{"REL_Material", "Form400"},
                                     {"REL_MaterialSimplificado", "Form425"},
                                     {"REL_MaterialSimplificado2", "Form427"},
                                     {"REL_EstoqueMinimo", "Form420"}}) {
    SCOPED_TRACE(form.toStdString());
    WithNote(action, form, [&](TForm960& window) {
      ChooseGroup(window, "VAZIO");
      const TPreviewCapture capture =
          CapturePreview([&] { QTest::mouseClick(window.BotaoVisualiza, Qt::LeftButton); });
      EXPECT_FALSE(capture.Shown);
      EXPECT_EQ(capture.Boxes, std::vector<QString>{"Materiais não encontrados."});
    });
  }
}

// The file dialogs of a report window, as the user meets them: what each offers first, and that an
// existing export file gets the window's own refusal alone. Every window that opens is answered and
// noted: a file dialog with the proposed name (or cancelled), a box with OK or its first button.
TEST_F(RegisterLists, TheFileDialogsOfferTheirFilesInTheDocumentsFolderAndAskNothingOfTheirOwn) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_TRUE(QDir().mkpath(documents));
  const QString workbook = documents + "/Relatorio.xlsx";
  {
    QFile existing(workbook);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
  }
  struct DialogCase {
    QString Opener; // the button that opens the file dialog
    QString Title;
    QString Proposed;
    QStringList Filters;
    bool Accepted; // the proposed name is taken, else the dialog is cancelled
    QStringList Seen;
  };
  const QString existsBox = QString::fromUtf8("box: Já existe um arquivo com este nome. Operação cancelada.");
  const DialogCase cases[] = {
      {"BotaoExcel",
       "Gravar em formato XLS",
       workbook,
       {"Pasta de Trabalho do Excel (*.xlsx)"},
       true,
       {"file dialog", existsBox}},
      {"BotaoSalvarPdf",
       "Salvar PDF",
       documents + "/Report.pdf",
       {"*.pdf"},
       false,
       {"preview", "file dialog", "preview"}},
  };
  WithNote("REL_RelacaoCC", "Form405", [&](TForm960& form) {
    for (const DialogCase& c : cases) {
      SCOPED_TRACE(c.Opener.toStdString());
      QStringList seen;
      QPointer<QWidget> last;
      QTimer answer;
      answer.setInterval(5);
      QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == last.data() || modal == &form)
          return;
        last = modal;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
          seen << "file dialog";
          EXPECT_EQ(dialog->windowTitle(), c.Title);
          EXPECT_EQ(dialog->directory().absolutePath(), QDir(documents).absolutePath());
          EXPECT_EQ(dialog->selectedFiles(), QStringList{c.Proposed});
          EXPECT_EQ(dialog->nameFilters(), c.Filters);
          QMetaObject::invokeMethod(
              dialog, c.Accepted && seen.count("file dialog") == 1 ? &QDialog::accept : &QDialog::reject,
              Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          seen << "box: " + box->text().replace('\n', '\r');
          QAbstractButton* button = box->button(QMessageBox::Ok);
          QMetaObject::invokeMethod(button != nullptr ? button : box->buttons().first(),
                                    &QAbstractButton::click, Qt::QueuedConnection);
        } else if (modal->objectName() == "ReportPreview") {
          seen << "preview";
          if (seen.count("preview") == 1)
            QMetaObject::invokeMethod(modal->findChild<QPushButton*>("BotaoSalvarPdf"), &QPushButton::click,
                                      Qt::QueuedConnection);
          else
            QMetaObject::invokeMethod(qobject_cast<QDialog*>(modal), &QDialog::reject, Qt::QueuedConnection);
        } else {
          seen << modal->objectName();
          modal->close();
        }
      });
      answer.start();
      QTest::mouseClick(c.Opener == "BotaoExcel" ? form.BotaoExcel : form.BotaoVisualiza, Qt::LeftButton);
      answer.stop();
      EXPECT_EQ(seen.join(" | ").toStdString(), c.Seen.join(" | ").toStdString());
      // Back after the preview, whose window had shown the main window again.
      last = nullptr;
    }
  });
  QFile kept(workbook);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old");
}

} // namespace register_lists_test
} // namespace quendor::testing
