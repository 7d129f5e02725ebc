// A new data folder: the sixteen tables with their columns, indexes and locale, one settings row of
// defaults and no user; a second creation changes nothing.

#include "tests/app/app_test_support.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <map>

namespace quendor::testing {
namespace data_tables_test {

using DataTables = AppFolderTest;

// Every file of the folder with a digest of its bytes.
std::map<QString, QByteArray> FolderDigests(const std::string& folder) {
  // Keyed by file name, so comparing two of these maps shows a file that was added, removed or
  // changed. Subfolders aren't entered.
  std::map<QString, QByteArray> digests;
  const QDir dir(QString::fromStdString(folder));
  for (const QString& name : dir.entryList(QDir::Files)) {
    QFile file(dir.filePath(name));
    // A file that can't be opened is left out of the map.
    if (file.open(QIODevice::ReadOnly))
      digests[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }
  return digests;
}

TEST_F(DataTables, NamesInTheProgramsOrder) {
  // The numbers have gaps, and the comparison minds the order as well as the names.
  const QStringList expected = {"T01_USUA", "T02_ACES", "T03_CONF", "T04_MATE", "T06_GRUP", "T07_CC",
                                "T08_FORN", "T11_KIT1", "T12_KIT2", "T16_FUNC", "T17_ENT1", "T18_ENT2",
                                "T19_SAI1", "T20_SAI2", "T21_EMP1", "T22_EMP2"};
  EXPECT_EQ(DataTableNames(), expected);
}

TEST_F(DataTables, NewFolderHasEveryTableAtLocale1046WithItsIndexes) {
  // Tables with indexes besides the primary one. T01_USUA, T02_ACES and T03_CONF aren't here, and
  // for them the test expects none. Each list is in ascending order because the names found are
  // sorted before the comparison.
  const std::map<std::string, std::vector<std::string>> secondary = {
      {"T04_MATE", {"I04_CODBARRA", "I04_NOMEMATERIAL", "I04_NUMGRUPO", "I04_NUMORIGINAL"}},
      {"T06_GRUP", {"I06_NOMEGRUPO"}},
      {"T07_CC", {"I07_NOMECC"}},
      {"T08_FORN", {"I08_FORNECEDOR"}},
      {"T11_KIT1", {"I11_NOMEKIT"}},
      {"T12_KIT2", {"I12_NUMKIT", "I12_NUMMATERIAL"}},
      {"T16_FUNC", {"I16_FUNCIONARIO"}},
      {"T17_ENT1", {"I17_DATA", "I17_NUMFORNEC"}},
      {"T18_ENT2", {"I18_NUMENTRADA", "I18_NUMMATERIAL"}},
      {"T19_SAI1", {"I19_DATA", "I19_NUMCC", "I19_NUMFUNC"}},
      {"T20_SAI2", {"I20_NUMMATERIAL", "I20_NUMSAIDA"}},
      {"T21_EMP1", {"I21_DATA", "I21_NUMFUNC"}},
      {"T22_EMP2", {"I22_DEVOLUCAO", "I22_NUMEMPREST", "I22_NUMMATERIAL"}},
  };
  for (const QString& qname : DataTableNames()) {
    const std::string name = qname.toStdString();
    SCOPED_TRACE(name);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Folder() + name + ".dat")));
    qorvan::TQORVANTable table;
    // "Database1" is an alias known within the data module's session, so the table has to join
    // that session by name.
    table.SetSessionName(dm->Session1().SessionName());
    table.SetDatabaseName("Database1");
    table.SetTableName(name);
    EXPECT_EQ(table.LocaleID(), 1046);
    // Fills IndexDefs while the table is still closed; the loop below reads the definitions from
    // there.
    table.GetIndexNames();
    std::vector<std::string> names;
    std::string primary;
    for (int i = 0; i < table.IndexDefs().Count(); ++i) {
      const auto& def = table.IndexDefs()[i];
      // The primary index has no name. Its column is kept for the check below, and it stays out of
      // the list of secondary names.
      if (def.Has(platform::TIndexOption::ixPrimary)) {
        primary = def.Fields;
        EXPECT_EQ(def.Name, "");
        continue;
      }
      names.push_back(def.Name);
      EXPECT_FALSE(def.Has(platform::TIndexOption::ixUnique)) << def.Name;
      EXPECT_FALSE(def.Has(platform::TIndexOption::ixCaseInsensitive)) << def.Name;
      EXPECT_EQ(def.Compression, qorvan::TIndexCompression::icNone) << def.Name;
      // A semicolon would separate several columns, so this demands that each secondary index
      // covers just one.
      EXPECT_EQ(def.Fields.find(';'), std::string::npos) << def.Name;
    }
    std::sort(names.begin(), names.end());
    table.Open();
    // T03_CONF is the exception: its key isn't its first column, while in the other tables the
    // first column is the key.
    if (name != "T03_CONF")
      EXPECT_EQ(primary, table.Fields()[0].FieldName());
    else
      EXPECT_NE(primary, table.Fields()[0].FieldName());
    table.Close();
    const auto it = secondary.find(name);
    EXPECT_EQ(names, it == secondary.end() ? std::vector<std::string>{} : it->second);
  }
}

TEST_F(DataTables, NewFolderHasOneSettingsRowOfDefaultsAndNoUser) {
  // Rows joins the columns with bars. Twelve columns give eleven bars: the empty start is
  // T03_Rodape, and the three at the end are T03_UltReordena, T03_ArqFoto and T03_PastaBackup.
  EXPECT_EQ(Rows("Select T03_Rodape, T03_MarSup, T03_Skin, T03_CasasDecV, T03_CasasDecQ, T03_PedeSenha2, "
                 "T03_AvisoEstMin, T03_CriarIcone, T03_Relatorio, T03_UltReordena, T03_ArqFoto, "
                 "T03_PastaBackup From T03_CONF"),
            std::vector<std::string>{"|10|0|2|2|False|True|True|True|||"});
  EXPECT_TRUE(Rows("Select * From T01_USUA").empty());
  // The table is empty, so this query is here to prove that the column exists.
  EXPECT_TRUE(Rows("Select T01_SenhaHash From T01_USUA").empty());
}

TEST_F(DataTables, DefaultsOfNewRowsAndKeysCountFromOne) {
  // Only the name is given, so every other value read below comes from the table's definition: the
  // key starts at 1 and the group defaults to 1, not 0.
  Exec("Insert Into T04_MATE (T04_NomeMaterial) Values ('PARAFUSO')");
  EXPECT_EQ(Rows("Select T04_NumMaterial, T04_EstqAtual, T04_EstqMinimo, T04_Custo, T04_CustoMedio, "
                 "T04_NumGrupo, T04_Desativado From T04_MATE"),
            std::vector<std::string>{"1|0|0|0|0|1|False"});
  Exec("Insert Into T01_USUA (T01_Usuario) Values ('ANA')");
  EXPECT_EQ(Rows("Select T01_SKIN, T01_INCLUI, T01_Desativado From T01_USUA"),
            std::vector<std::string>{"1|True|False"});
}

TEST_F(DataTables, SecondCreationChangesNothing) {
  // Both digests are taken with the database closed, so that they compare the files in the same
  // state, with nothing still held by an open session.
  dm->Database1().Close();
  const auto before = FolderDigests(Folder());
  dm->Database1().Open();
  // Runs on a complete folder, where it must neither rewrite a table nor add a second settings
  // row.
  CreateMissingTables(*dm);
  dm->Database1().Close();
  EXPECT_EQ(FolderDigests(Folder()), before);
  dm->Database1().Open();
  EXPECT_EQ(Rows("Select Count(*) From T03_CONF"), std::vector<std::string>{"1"});
}

TEST_F(DataTables, OnlyMissingTablesAreCreated) {
  // This row shows that a table still present isn't created over again.
  Exec("Insert Into T06_GRUP (T06_NomeGrupo) Values ('GERAL')");
  Exec("Drop Table T07_CC");
  // Dropping the settings table takes its only row along, so the count of 1 below proves that the
  // defaults are written again with the table. T07_CC comes back empty.
  Exec("Drop Table T03_CONF");
  CreateMissingTables(*dm);
  EXPECT_EQ(Rows("Select T06_NomeGrupo From T06_GRUP"), std::vector<std::string>{"GERAL"});
  EXPECT_EQ(Rows("Select Count(*) From T07_CC"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("Select Count(*) From T03_CONF"), std::vector<std::string>{"1"});
}

} // namespace data_tables_test
} // namespace quendor::testing
