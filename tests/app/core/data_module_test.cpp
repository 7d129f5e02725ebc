// The data module's look-up lists, its message box and where its query results live, over a real data
// folder.

#include "tests/app/app_test_support.h"
#include "tests/support/child_process.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <random>
#include <stdexcept>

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

TEST_F(DataModule, CopiesKilledWhileRunningReportsLeaveNothingInTheDataFolder) {
  for (const char* group : {"PARAFUSOS", "ARRUELAS", "PORCAS"})
    Exec(std::string("Insert Into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('") + group + "', False)");
  for (int n = 0; n < 60; ++n)
    Exec("Insert Into T04_MATE (T04_NomeMaterial, T04_NumGrupo) Values ('MATERIAL " + std::to_string(59 - n) +
         "', " + std::to_string(n % 3 + 1) + ")");
  const auto entries = [this] {
    return QDir(QString::fromStdString(Folder()))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
  };
  const std::string before = entries();
  // The program's own session keeps an open report's result elsewhere too.
  {
    qorvan::TQORVANQuery& report = dm->QueryR();
    report.SQL().Add("Select T04_NumGrupo, Count(*) From T04_MATE Group By T04_NumGrupo");
    report.Open();
    EXPECT_EQ(report.RecordCount(), 3);
    EXPECT_EQ(entries(), before);
    report.Close();
  }

  // Each copy runs the reports once whole, then again and again until it is killed at a moment of
  // its run.
  std::mt19937 moments(91);
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE(kill);
    qorvan::test::ChildProcess copy;
    ASSERT_EQ(copy.Call("rq_open " + Folder()), "ok");
    ASSERT_EQ(copy.Call("rq_run 1"), "ok 63");
    try {
      copy.Call("rq_run 1000000000", std::chrono::milliseconds(1 + moments() % 60));
      ADD_FAILURE() << "the reports ended before the kill";
    } catch (const std::runtime_error&) {
    }
    copy.Kill();
  }
  EXPECT_EQ(entries(), before);
}

} // namespace data_module_test
} // namespace quendor::testing
