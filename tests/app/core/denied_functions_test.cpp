// The editor of denied functions: the functions it offers and their exact captions (they must equal the
// main window's action captions, or nothing is denied at the next login), the rows it stores, and the
// window driven by mouse clicks: the marking rules, reloading a user's marks, saving and a failed save.

#include "app/core/Prog066.h"
#include "app/core/denied_functions.h"
#include "app/core/main_actions.h"
#include "tests/app/app_test_support.h"
#include "tests/app/core/denied_editor_support.h"
#include "tests/app/core/held_table.h"
#include "tests/support/test_scale.h"

#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

namespace quendor::testing {
namespace denied_functions_test {

QSet<QString> ActionCaptions() {
  QSet<QString> captions;
  for (const TMainAction& action : MainActions())
    captions.insert(QString::fromUtf8(action.Caption));
  return captions;
}

TEST(DeniedFunctionsMenu, AreasAndFunctionsCarryTheMainWindowsCaptions) {
  QStringList areas;
  QStringList functions;
  for (const TDeniedMenuItem& area : DeniedFunctionsMenu()) {
    areas << area.Caption;
    for (const TDeniedMenuItem& function : area.Items) {
      EXPECT_TRUE(function.Items.empty());
      functions << function.Caption;
    }
  }
  EXPECT_EQ(areas, QStringList({"- Cadastros Gerais", "- Pedidos", "- Entradas", "- Requisições", "- Saídas",
                                "- Empréstimos", "Atualização de Versão", "- Relatórios Gerais",
                                "- Relatórios de Fornecedores", "- Relatórios de Pedidos",
                                "- Relatórios das Entradas", "- Relatórios de Requisições",
                                "- Relatórios das Saídas", "- Relatórios de Empréstimos",
                                "- Relatórios de Estoque", "- Relatórios do Inventário", "- Ferramentas"}));
  // Every function denies an action of the main window, spacing and accents included.
  const QSet<QString> captions = ActionCaptions();
  for (const QString& function : functions)
    EXPECT_TRUE(captions.contains(function)) << function.toStdString();
  for (const char* caption : {"Entradas no Período -  Por Fornecedor", "Saídas  no Período - Resumo",
                              "Empréstimos no Período - Kit´s de Materiais", "Alteração de Saídas - Por Kit"})
    EXPECT_TRUE(functions.contains(QString::fromUtf8(caption))) << caption;
  // The reorganisation stands once, under the tools; a few actions cannot be denied.
  EXPECT_EQ(functions.count("Reordena Arquivos"), 1);
  for (const char* caption : {"Consulta de Materiais", "Relação dos Funcionários", "Sobre ..."})
    EXPECT_FALSE(functions.contains(QString::fromUtf8(caption))) << caption;
  // The kit issue screens: the inclusion stands with the orders, the alteration with the issues.
  const auto& menu = DeniedFunctionsMenu();
  EXPECT_EQ(menu[1].Items.back().Caption, QString::fromUtf8("Inclusão de Saídas - Por Kit"));
  QStringList issues;
  for (const TDeniedMenuItem& item : menu[4].Items)
    issues << item.Caption;
  EXPECT_EQ(issues, QStringList({"Inclusão de Saídas - Por Número", "Inclusão de Saídas - Por Cód. Barras",
                                 "Inclusão de Saídas - Por Num. Original", "Alteração de Saídas",
                                 "Alteração de Saídas - Por Kit", "Exclusão de Saídas"}));
}

class DeniedFunctionsTest : public AppFolderTest {
protected:
  // The user's rows in the order they were written: text and access.
  std::vector<std::string> Stored(int user) {
    std::vector<std::string> rows = Rows("Select T02_NUMACESSO, T02_Acao, T02_Acesso From T02_ACES Where "
                                         "T02_NumUsuario = " +
                                         std::to_string(user) + " Order By T02_NUMACESSO");
    for (std::string& row : rows)
      row.erase(0, row.find('|') + 1);
    return rows;
  }
};

TEST_F(DeniedFunctionsTest, SavingReplacesTheUsersRowsOnly) {
  SaveDeniedFunctions(8, {"Exclusão de Materiais", "Nota de Saída"});
  SaveDeniedFunctions(7, {"- Ferramentas", "Altera Senha"});
  EXPECT_EQ(LoadDeniedFunctions(7), QStringList({"- Ferramentas", "Altera Senha"}));
  SaveDeniedFunctions(7, {"Relação de Materiais"});
  EXPECT_EQ(Stored(7), std::vector<std::string>{"Relação de Materiais|N"});
  SaveDeniedFunctions(7, {});
  EXPECT_TRUE(Stored(7).empty());
  EXPECT_EQ(Stored(8), (std::vector<std::string>{"Exclusão de Materiais|N", "Nota de Saída|N"}));
}

class DeniedFunctionsEditorTest : public DeniedFunctionsTest {
protected:
  std::unique_ptr<TForm066> Open(int user) {
    dm->vConsulta1 = user;
    auto editor = std::make_unique<TForm066>(nullptr);
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get(), qorvan::test::HangGuardMs()));
    return editor;
  }
  static bool Checked(TForm066& editor, const QString& text) {
    QTreeWidgetItem* node = EditorNode(editor, text);
    if (node == nullptr)
      return false;
    // The check mark shows the node's mark.
    EXPECT_EQ(node->checkState(0) == Qt::Checked, TForm066::Selecionado(node) == 1) << text.toStdString();
    return TForm066::Selecionado(node) == 1;
  }
};

TEST_F(DeniedFunctionsEditorTest, ClicksMarkAreasWithTheirFunctionsAndUnmarkSubtrees) {
  auto editor = Open(5);
  EXPECT_EQ(editor->windowTitle(),
            QString::fromUtf8("Marque somente as opções que o usuário NÃO pode acessar"));
  EXPECT_TRUE(editor->MarkedTexts().isEmpty());

  ClickNode(*editor, "Nota de Saída");
  ClickNode(*editor, "Nota de Saída por Kit");
  EXPECT_EQ(editor->MarkedTexts(),
            QStringList({"- Relatórios das Saídas", "Nota de Saída", "Nota de Saída por Kit"}));
  // Unmarking the functions one by one leaves the area marked.
  ClickNode(*editor, "Nota de Saída");
  ClickNode(*editor, "Nota de Saída por Kit");
  EXPECT_EQ(editor->MarkedTexts(), QStringList({"- Relatórios das Saídas"}));
  // Unmarking an area unmarks all it holds.
  ClickNode(*editor, "Relação de Materiais");
  ClickNode(*editor, "Etiquetas de Código de Barras");
  ClickNode(*editor, "- Relatórios Gerais");
  EXPECT_EQ(editor->MarkedTexts(), QStringList({"- Relatórios das Saídas"}));
  // An area marked alone is stored alone.
  ClickNode(*editor, "- Entradas");
  EXPECT_TRUE(Checked(*editor, "- Entradas"));
  EXPECT_FALSE(Checked(*editor, "Alteração de Entradas"));
}

TEST_F(DeniedFunctionsEditorTest, MarksLoadExactlyAndSavingDropsTextsThatNameNoFunction) {
  for (const char* text :
       {"Exclusão de Materiais", "- Cadastros Gerais", "Exclusão  de Materiais", "Função Antiga"})
    Exec("Insert Into T02_ACES (T02_NumUsuario, T02_Acao, T02_Acesso) Values (5, '" + std::string(text) +
         "', 'N')");
  Exec("Insert Into T02_ACES (T02_NumUsuario, T02_Acao, T02_Acesso) Values (6, 'Nota de Saída', 'N')");
  auto editor = Open(5);
  EXPECT_EQ(editor->MarkedTexts(), QStringList({"- Cadastros Gerais", "Exclusão de Materiais"}));
  EXPECT_TRUE(Checked(*editor, "Exclusão de Materiais"));
  EXPECT_FALSE(Checked(*editor, "Nota de Saída"));

  ClickNode(*editor, "Registro de Inventário");
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  editor->findChild<QPushButton*>("BotaoOK")->click();
  EXPECT_EQ(log.Texts,
            std::vector<QString>{QString::fromUtf8(
                "As alterações nas permissões estarão disponíveis na próxima vez que você entrar no "
                "programa.")});
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(Stored(5),
            (std::vector<std::string>{"- Cadastros Gerais|N", "Exclusão de Materiais|N",
                                      "- Relatórios do Inventário|N", "Registro de Inventário|N"}));
  EXPECT_EQ(Stored(6), std::vector<std::string>{"Nota de Saída|N"});
}

TEST_F(DeniedFunctionsEditorTest, AFailedSaveKeepsTheRowsAndTheEditorOpen) {
  Exec("Insert Into T02_ACES (T02_NumUsuario, T02_Acao, T02_Acesso) Values (5, 'Nota de Saída', 'N')");
  auto editor = Open(5);
  // A function stored without its area: the click unmarks it alone.
  ClickNode(*editor, "Nota de Saída");
  ClickNode(*editor, "Altera Senha");
  TBoxLog log;
  {
    THeldTable held(*dm, "T02_ACES");
    AnswerNextBox(log, QMessageBox::Ok);
    editor->findChild<QPushButton*>("BotaoOK")->click();
  }
  EXPECT_EQ(log.Texts, std::vector<QString>{"Ocorreu um erro na gravação dos dados. Tente novamente."});
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->MarkedTexts(), QStringList({"- Ferramentas", "Altera Senha"}));
  EXPECT_EQ(Stored(5), std::vector<std::string>{"Nota de Saída|N"});

  // Esc closes without saving.
  QTest::keyClick(editor->TreeMenu(), Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(Stored(5), std::vector<std::string>{"Nota de Saída|N"});
}

} // namespace denied_functions_test
} // namespace quendor::testing
