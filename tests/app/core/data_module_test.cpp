// The data module's look-up lists and its message box, over a real data folder.

#include "tests/app/app_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quendor::testing {
namespace data_module_test {

using DataModule = AppFolderTest;

std::vector<std::string> Names(qorvan::TQORVANQuery& query) {
  std::vector<std::string> names;
  for (query.First(); !query.Eof(); query.Next())
    names.push_back(query.Fields()[0].AsString());
  return names;
}

TEST_F(DataModule, LookupListsOfferLiveRowsAndTheInclusionListsOnlyActiveOnes) {
  Exec("Insert Into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('PARAFUSOS', False)");
  Exec("Insert Into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('ARRUELAS', False)");
  Exec("Insert Into T06_GRUP (T06_NomeGrupo, T06_Desativado, T06_Exclusao) Values ('ANTIGO', False, "
       "CURRENT_DATE)");
  dm->PreencheDBlookup("IncluiGrupo");
  dm->PreencheDBlookup("AlteraGrupo");
  EXPECT_EQ(Names(dm->LookupGrupo_Inc()), (std::vector<std::string>{"ARRUELAS", "PARAFUSOS"}));

  // A group deactivated meanwhile leaves the inclusion list at its refresh and stays in the other.
  Exec("Update T06_GRUP Set T06_Desativado = True Where T06_NomeGrupo = 'ARRUELAS'");
  dm->PreencheDBlookup("IncluiGrupo");
  dm->PreencheDBlookup("AlteraGrupo");
  EXPECT_EQ(Names(dm->LookupGrupo_Inc()), (std::vector<std::string>{"PARAFUSOS"}));
  EXPECT_EQ(Names(dm->LookupGrupo_Alt()), (std::vector<std::string>{"ARRUELAS", "PARAFUSOS"}));

  // The other registers select their deactivation flag as the third column.
  Exec("Insert Into T16_FUNC (T16_Funcionario, T16_Desativado) Values ('JOAO', True)");
  dm->PreencheDBlookup("AlteraFuncionario");
  ASSERT_EQ(dm->LookUpFunc_Alt().Fields().Count(), 3);
  EXPECT_TRUE(dm->LookUpFunc_Alt().FieldByName("T16_Desativado").AsBoolean());
  dm->PreencheDBlookup("IncluiFuncionario");
  EXPECT_TRUE(Names(dm->LookUpFunc_Inc()).empty());

  // A key of no list changes nothing; keys compare with their case.
  dm->PreencheDBlookup("incluigrupo");
  dm->PreencheDBlookup("IncluiNada");
  EXPECT_TRUE(dm->LookupGrupo_Inc().Active());
  EXPECT_FALSE(dm->LookupCC_Inc().Active());
}

TEST_F(DataModule, TheMessageBoxGivesOkYesOrNoAndTheSettingsFileExists) {
  struct Case {
    const char* Buttons;
    QMessageBox::StandardButton Press;
    int Result;
  };
  for (const Case& c : {Case{"ok", QMessageBox::Ok, platform::kResultOK}, Case{"YesNo", QMessageBox::Yes, 6},
                        Case{"", QMessageBox::No, 7}, Case{"qualquer", QMessageBox::Yes, 6}}) {
    SCOPED_TRACE(c.Buttons);
    TBoxLog log;
    AnswerNextBox(log, c.Press);
    EXPECT_EQ(dm->MyMessage("Linha 1\rLinha 2", c.Buttons, platform::TDialogType::Confirmation, nullptr),
              c.Result);
    EXPECT_EQ(log.Texts, std::vector<QString>{"Linha 1\rLinha 2"});
  }
  EXPECT_EQ(QSettings(dm->SettingsFile(), QSettings::IniFormat).value("INDICE/Local").toInt(), 9);
}

} // namespace data_module_test
} // namespace quendor::testing
