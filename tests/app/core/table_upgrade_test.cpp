// The upgrade at every start over tables of earlier releases written here by hand: the file format, the
// locale, the new columns with their defaults, leftover files, a table that cannot be read, and the
// messages, shown only when asked for. A second run changes nothing.

#include "app/core/table_upgrade.h"
#include "tests/app/app_test_support.h"
#include "tests/engine/tables/old_table_files.h"
#include "tests/support/child_process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace quendor::testing {
namespace table_upgrade_test {

// A data folder with the data module open on it and no table: each test writes the old tables it needs.
class TableUpgradeTest : public AppFolderTest {
protected:
  void SetUp() override { OpenFolder(); }

  std::string File(const std::string& name) const { return folder.File(name); }

  // The maintenance view of one table: its data file in the folder, through the default session.
  std::unique_ptr<qorvan::TQORVANTable> Table(const std::string& name) {
    auto table = std::make_unique<qorvan::TQORVANTable>();
    table->SetTableName(File(name + ".dat"));
    return table;
  }

  int Columns(const std::string& name) {
    auto table = Table(name);
    table->Open();
    const int count = table->Fields().Count();
    table->Close();
    return count;
  }

  // The tables of an early release, as far as the engine's SQL writes them: the settings with only the
  // footer and margin, materials and users without the later columns, at other locales.
  void WriteEarlyRelease() {
    Exec("Create Table T01_USUA (T01_NumUsuario AUTOINC, T01_Usuario VARCHAR(20), T01_Senha VARCHAR(20), "
         "Primary Key (T01_NumUsuario) Locale Code 1033)");
    Exec("Insert Into T01_USUA (T01_Usuario, T01_Senha) Values ('ANA', 'SEGREDO')");
    Exec("Create Table T03_CONF (T03_Rodape VARCHAR(60), T03_MarSup INTEGER)");
    Exec("Insert Into T03_CONF (T03_Rodape, T03_MarSup) Values ('RODAPE', 15)");
    Exec("Create Table T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), T04_Unidade "
         "VARCHAR(5), T04_DATACADASTRO DATE, T04_EstqMinimo FLOAT, T04_EstqIdeal FLOAT, T04_EstqAtual FLOAT, "
         "T04_Custo FLOAT, T04_Venda FLOAT, T04_Exclusao DATE, Primary Key (T04_NumMaterial) Locale Code "
         "1046)");
    Exec("Insert Into T04_MATE (T04_NomeMaterial, T04_EstqAtual) Values ('PARAFUSO', 7)");
    Exec("Create Table T06_GRUP (T06_NumGrupo AUTOINC, T06_NomeGrupo VARCHAR(30), T06_Exclusao DATE, "
         "Primary Key (T06_NumGrupo) Locale Code 1046)");
    Exec("Create Table T07_CC (T07_NumCC AUTOINC, T07_CentroCusto VARCHAR(40), T07_Exclusao DATE, "
         "Primary Key (T07_NumCC) Locale Code 1046)");
    Exec("Insert Into T07_CC (T07_CentroCusto) Values ('OBRA')");
    Exec("Create Table T08_FORN (T08_NumFornec AUTOINC, T08_Fornecedor VARCHAR(50), T08_Exclusao DATE, "
         "T08_Desativado BOOLEAN, Primary Key (T08_NumFornec) Locale Code 1046)");
    Exec("Create Table T11_KIT1 (T11_NumKit AUTOINC, T11_NomeKit VARCHAR(40), Primary Key (T11_NumKit))");
  }

  void Upgrade(bool messages = false) {
    TTableUpgrade(*dm, [messages] { return messages; }).NovosCamposNasTabelas();
  }

  // The table files of the folder with a digest of their bytes, read with the database closed. The
  // engine's own journal and lock files are left out; so are the files of the tables named in `except`.
  std::map<std::string, std::string> FolderBytes(const std::set<std::string>& except = {}) {
    dm->Database1().Close();
    std::map<std::string, std::string> digests;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("qorvan.") || except.count(entry.path().stem().string()) != 0)
        continue;
      QFile file(QString::fromStdString(entry.path().string()));
      if (file.open(QIODevice::ReadOnly))
        digests[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                            .toHex()
                            .left(12)
                            .toStdString();
    }
    dm->Database1().Open();
    return digests;
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  void Touch(std::initializer_list<const char*> names) {
    for (const char* name : names)
      std::ofstream(File(name)) << "x";
  }
};

TEST_F(TableUpgradeTest, EarlyTablesGainTheirColumnsWithTheDefaults) {
  WriteEarlyRelease();
  Upgrade();
  // Passwords off, two decimals, the warning, the shortcut and report sizing on, the reorganisation due.
  EXPECT_EQ(
      Rows("Select T03_Rodape, T03_MarSup, T03_Skin, T03_CasasDecV, T03_CasasDecQ, T03_CODBARRA, "
           "T03_PedeSenha2, T03_TAMCAR2, T03_AvisoEstMin, T03_ArqFoto, T03_UltReordena, T03_CriarIcone, "
           "T03_PastaBackup, T03_Relatorio From T03_CONF"),
      std::vector<std::string>{"RODAPE|15|0|2|2|False|False|False|True|||True||True"});
  EXPECT_EQ(Columns("T03_CONF"), 14);
  EXPECT_EQ(Rows("Select T01_Usuario, T01_Senha, T01_Exclusao, T01_SKIN, T01_INCLUI, T01_ALTERA, T01_EXCLUI, "
                 "T01_DESATIVADO, T01_SenhaHash From T01_USUA"),
            std::vector<std::string>{"ANA|SEGREDO||1|True|True|True|False|"});
  EXPECT_EQ(Columns("T01_USUA"), 10);
  EXPECT_EQ(Rows("Select T04_NomeMaterial, T04_EstqAtual, T04_CustoMedio, T04_NumGrupo, T04_Desativado, "
                 "T04_Peso, T04_CodBarra, T04_Obs From T04_MATE"),
            std::vector<std::string>{"PARAFUSO|7|0|1|False|0||"});
  EXPECT_EQ(Columns("T04_MATE"), 20);
  // The balances and cost of a new material start at 0.
  Exec("Insert Into T04_MATE (T04_NomeMaterial) Values ('PORCA')");
  EXPECT_EQ(Rows("Select T04_EstqAtual, T04_EstqMinimo, T04_EstqIdeal, T04_Custo From T04_MATE Where "
                 "T04_NomeMaterial = 'PORCA'"),
            std::vector<std::string>{"0|0|0|0"});
  EXPECT_EQ(Rows("Select T06_Desativado From T06_GRUP"), std::vector<std::string>{});
  EXPECT_EQ(Columns("T06_GRUP"), 4);
  EXPECT_EQ(Rows("Select T07_CentroCusto, T07_Desativado From T07_CC"),
            std::vector<std::string>{"OBRA|False"});
  EXPECT_EQ(Columns("T08_FORN"), 5);
  EXPECT_EQ(Rows("Select T08_CNPJ2 From T08_FORN"), std::vector<std::string>{});
}

TEST_F(TableUpgradeTest, LocaleBecomes1046OnceAndASecondRunChangesNothing) {
  WriteEarlyRelease();
  Upgrade();
  for (const QString& name : {QString("T01_USUA"), QString("T03_CONF"), QString("T11_KIT1")})
    EXPECT_EQ(Table(name.toStdString())->LocaleID(), 1046) << name.toStdString();
  // The tables' own backup copies from the first run went as leftovers.
  for (const std::string& name : Files()) {
    const QString upper = QString::fromStdString(name).toUpper();
    EXPECT_FALSE(upper.endsWith(".DBK") || upper.endsWith(".IBK")) << name;
  }
  // The materials of an early release keep fewer columns than their statement's threshold, so it runs
  // at every start; its default redefinitions make the engine rewrite the table, with the same columns,
  // defaults and rows. Every other table file stays byte for byte.
  const std::set<std::string> materials = {"T04_MATE"};
  const auto before = FolderBytes(materials);
  const auto materialRows = Rows("Select * From T04_MATE");
  Upgrade();
  EXPECT_EQ(FolderBytes(materials), before);
  EXPECT_EQ(Rows("Select * From T04_MATE"), materialRows);
  EXPECT_EQ(Columns("T04_MATE"), 20);
}

TEST_F(TableUpgradeTest, ATableAlreadyCurrentIsLeftAlone) {
  CreateMissingTables(*dm);
  const auto before = FolderBytes();
  Upgrade();
  EXPECT_EQ(FolderBytes(), before);
}

TEST_F(TableUpgradeTest, UsersWithEveryOtherColumnGainThePasswordHash) {
  Exec("Create Table T01_USUA (T01_NumUsuario AUTOINC, T01_Usuario VARCHAR(20), T01_Senha VARCHAR(20), "
       "T01_Exclusao DATE, T01_SKIN INTEGER DEFAULT 1, T01_INCLUI BOOLEAN DEFAULT TRUE, T01_ALTERA BOOLEAN "
       "DEFAULT TRUE, T01_EXCLUI BOOLEAN DEFAULT TRUE, T01_Desativado BOOLEAN DEFAULT FALSE, T01_Extra "
       "INTEGER, "
       "Primary Key (T01_NumUsuario) Locale Code 1046)");
  Touch({"T03_CONF.dat"});
  Upgrade();
  EXPECT_EQ(Columns("T01_USUA"), 11);
  EXPECT_EQ(Rows("Select T01_SenhaHash From T01_USUA"), std::vector<std::string>{});
}

TEST_F(TableUpgradeTest, LeftoverFilesGoOnlyFromADataFolder) {
  Touch({"T05_ANTIGA.DAT", "t09_velha.idx", "T10", "T13_X.BLB", "T14_Y.DAT", "T01_USUA.DBK", "t02_aces.ibk",
         "T06_GRUP.DUP", "T06_GRUP.IUP", "T15_FICA.DAT", "X05_FICA.DAT", "Quendor9.ini"});
  std::filesystem::create_directory(File("T05_PASTA"));
  Touch({"T05_PASTA/T05_DENTRO.DAT"});
  // Without the settings table this is no data folder: nothing goes.
  const auto before = Files();
  Upgrade();
  EXPECT_EQ(Files(), before);

  CreateMissingTables(*dm);
  Upgrade();
  std::set<std::string> expected = {"T15_FICA.DAT", "X05_FICA.DAT", "Quendor9.ini",
                                    "T05_PASTA",    "qorvan.jnl",   "qorvan.lck"};
  for (const std::string& name : Files())
    for (const QString& table : DataTableNames())
      if (QString::fromStdString(name).startsWith(table + "."))
        expected.insert(name); // the tables' own files
  std::vector<std::string> difference;
  const auto files = Files();
  std::set_symmetric_difference(files.begin(), files.end(), expected.begin(), expected.end(),
                                std::back_inserter(difference));
  EXPECT_EQ(difference, std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(File("T04_MATE.dat")));
  EXPECT_FALSE(std::filesystem::exists(File("T05_ANTIGA.DAT")));
  EXPECT_FALSE(std::filesystem::exists(File("T01_USUA.DBK")));
  EXPECT_TRUE(std::filesystem::exists(File("T05_PASTA/T05_DENTRO.DAT")));
}

TEST_F(TableUpgradeTest, AnUnreadableTableDoesNotStopTheOthers) {
  WriteEarlyRelease();
  Exec("Drop Table T07_CC");
  Touch({"T07_CC.dat", "T07_CC.idx"}); // garbage, not a table
  Touch({"T05_ANTIGA.DAT"});
  Upgrade();
  EXPECT_EQ(Table("T01_USUA")->LocaleID(), 1046);
  EXPECT_EQ(Table("T11_KIT1")->LocaleID(), 1046);
  EXPECT_EQ(Columns("T08_FORN"), 5);
  EXPECT_EQ(Columns("T03_CONF"), 14);
  EXPECT_FALSE(std::filesystem::exists(File("T05_ANTIGA.DAT")));
  EXPECT_TRUE(std::filesystem::exists(File("T07_CC.dat")));
}

TEST_F(TableUpgradeTest, MessagesOnlyWhenAskedForAndADamagedTableIsNotCalledInUse) {
  WriteEarlyRelease();
  // Another copy of the program holds the users' table; the cost centres' file is garbage that nobody
  // holds (the reorganisation's verification, which follows the upgrade, reports it).
  qorvan::test::ChildProcess other;
  ASSERT_EQ(other.Call("reorg_hold " + File("T01_USUA.dat") + " exclusive"), "ok");
  Exec("Drop Table T07_CC");
  Touch({"T07_CC.dat", "T07_CC.idx"});
  TBoxLog log;
  {
    TModalScript silent({Box(log)});
    Upgrade(false);
    EXPECT_EQ(silent.Remaining(), 1u);
  }
  TModalScript script({Box(log), Box(log)});
  Upgrade(true);
  EXPECT_EQ(script.Remaining(), 1u);
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{
                QString::fromUtf8("Não foi possível acessar com exclusividade a tabela T01_USUA.dat\n\rEsta "
                                  "tabela não pode estar em uso neste momento.")
                    .replace('\n', '\r'),
            }));
}

TEST_F(TableUpgradeTest, AFailedAlterIsReportedAndTheNextTableGoesOn) {
  WriteEarlyRelease();
  // Another user holds the materials open: their statement fails, the groups' still runs.
  qorvan::TQORVANTable holder;
  holder.SetSessionName(dm->Session1().SessionName());
  holder.SetDatabaseName("Database1");
  holder.SetTableName("T04_MATE");
  holder.Open();
  TBoxLog log;
  TModalScript script({Box(log)});
  Upgrade(true);
  holder.Close();
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8(
                "Não foi possível adicionar novos campos na tabela T04_MATE.dat\rTente novamente. Se "
                "essa mensagem persistir contacte o suporte.")}));
  EXPECT_EQ(Columns("T04_MATE"), 10);
  EXPECT_EQ(Columns("T06_GRUP"), 4);
  EXPECT_EQ(Columns("T08_FORN"), 5);
}

TEST_F(TableUpgradeTest, AFailedLocaleChangeIsReported) {
  WriteEarlyRelease();
  qorvan::TQORVANTable holder;
  holder.SetSessionName(dm->Session1().SessionName());
  holder.SetDatabaseName("Database1");
  holder.SetTableName("T11_KIT1");
  holder.Open();
  TBoxLog log;
  TModalScript script({Box(log)});
  Upgrade(true);
  holder.Close();
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8("Não foi possível alterar o idioma da tabela: \r") +
                                  QString::fromStdString(File("T11_KIT1.dat")) +
                                  QString::fromUtf8("\rTente novamente. Se essa mensagem persistir "
                                                    "contacte o suporte.")}));
  EXPECT_NE(Table("T11_KIT1")->LocaleID(), 1046);
  EXPECT_EQ(Table("T01_USUA")->LocaleID(), 1046);
}

TEST_F(TableUpgradeTest, ACurrentTableKeepsItsIndexFile) {
  CreateMissingTables(*dm);
  const qorvan::test::Bytes index = qorvan::test::ReadFile(File("T06_GRUP.idx"));
  TTableUpgrade(*dm, [] { return false; }).AtualizaTabelasVersao4("T06_GRUP.DAT", "T06_GRUP.IDX");
  EXPECT_EQ(qorvan::test::ReadFile(File("T06_GRUP.idx")), index);
  EXPECT_FALSE(std::filesystem::exists(File("T06_GRUP.dup")));
}

TEST_F(TableUpgradeTest, AVersion3TableIsUpgradedAndAVersion2TableLeftAlone) {
  Touch({"T03_CONF.dat"});
  qorvan::test::OldTable(5).WriteFiles(File("T06_GRUP"));
  qorvan::test::OldTable(4).WriteFiles(File("T07_CC"));
  ASSERT_EQ(Table("T06_GRUP")->VersionNum(), "3.00");
  ASSERT_EQ(Table("T07_CC")->VersionNum(), "2.00");
  const qorvan::test::Bytes oldIndex = qorvan::test::ReadFile(File("T07_CC.idx"));
  TTableUpgrade upgrade(*dm, [] { return false; });
  upgrade.AtualizaTabelasVersao4("T06_GRUP.DAT", "T06_GRUP.IDX");
  upgrade.AtualizaTabelasVersao4("T07_CC.DAT", "T07_CC.IDX");
  EXPECT_EQ(Table("T06_GRUP")->VersionNum(), "4.00");
  EXPECT_EQ(Table("T07_CC")->VersionNum(), "2.00");
  EXPECT_EQ(qorvan::test::ReadFile(File("T07_CC.idx")), oldIndex);

  // The whole upgrade: the table reads at locale 1046 and the old files it kept went as leftovers.
  Upgrade();
  // The old field folds its texts to lower case; the locale change rewrites every record through it.
  EXPECT_EQ(Rows("Select Codigo From T06_GRUP Order By Codigo"),
            (std::vector<std::string>{"a1", "b2", "c3"}));
  EXPECT_EQ(Table("T06_GRUP")->LocaleID(), 1046);
  EXPECT_FALSE(std::filesystem::exists(File("T06_GRUP.dup")));
  EXPECT_FALSE(std::filesystem::exists(File("T06_GRUP.iup")));
}

} // namespace table_upgrade_test
} // namespace quendor::testing
