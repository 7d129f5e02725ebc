// The register lists opened from the main window's ribbon over a small folder: each previewed and its
// pages read back from a PDF with pdftotext (title, heading, rows in order, totals), the rows a list
// leaves out, its "not found" message, and the columns its spreadsheet export writes.

#include "tests/app/movements/note_windows.h"

#include <QRadioButton>
#include <filesystem>

namespace quendor::testing {
namespace {

using qorvan::test::CommandOutput;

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
    StartActive();
  }

  // Ticks the radio button captioned `caption` of the window.
  static void Choose(TForm960& form, const QString& caption) {
    for (QRadioButton* radio : form.findChildren<QRadioButton*>())
      if (radio->text() == caption) {
        QTest::mouseClick(radio, Qt::LeftButton);
        ASSERT_TRUE(radio->isChecked());
        return;
      }
    ADD_FAILURE() << "no radio button " << caption.toStdString();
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

struct ListCase {
  QString Action;
  QString Form;
  QString Choice; // the radio button to tick, if any
  std::vector<std::string> InOrder;
  std::vector<std::string> Absent;
  std::vector<std::string> Exported; // strings of the spreadsheet (titles and values)
  std::vector<std::string> NotExported;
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
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.Form.toStdString() + " " + c.Choice.toStdString());
    WithNote(c.Action, c.Form, [&](TForm960& form) {
      EXPECT_TRUE(form.BotaoExcel->isVisible());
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

} // namespace
} // namespace quendor::testing
