#include "app/core/table_upgrade.h"

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"
#include "app/core/shared_routines.h"

#include <string>
#include <vector>

namespace quendor {

namespace {

// The tables that may still be in the engine's "3.x" file format.
const char* const kFormatTables[] = {"T01_USUA", "T02_ACES", "T03_CONF", "T04_MATE",
                                     "T06_GRUP", "T07_CC",   "T08_FORN"};

// The columns each table gained since its first release: the statement runs while the table has fewer
// columns than the threshold (every clause is conditional, so a table that has them all stays as it is).
struct TNewColumns {
  const char* Table;
  int Threshold;
  std::vector<std::string> Lines;
};

const std::vector<TNewColumns>& NewColumns() {
  static const std::vector<TNewColumns> list = {
      {"T01_USUA",
       10,
       {"Alter Table T01_USUA", "Add IF NOT EXISTS T01_EXCLUSAO DATE,",
        "Add IF NOT EXISTS T01_SKIN INTEGER DEFAULT 1,", "Add IF NOT EXISTS T01_INCLUI BOOLEAN DEFAULT TRUE,",
        "Add IF NOT EXISTS T01_ALTERA BOOLEAN DEFAULT TRUE,",
        "Add IF NOT EXISTS T01_EXCLUI BOOLEAN DEFAULT TRUE,",
        "Add IF NOT EXISTS T01_DESATIVADO BOOLEAN DEFAULT FALSE"}},
      {"T03_CONF",
       15,
       {"Alter Table T03_CONF", "Add IF NOT EXISTS T03_SKIN SmallInt DEFAULT 0,",
        "Add IF NOT EXISTS T03_CASASDECV SmallInt DEFAULT 2,",
        "Add IF NOT EXISTS T03_CASASDECQ SmallInt DEFAULT 2,",
        "Add IF NOT EXISTS T03_CODBARRA Boolean DEFAULT False,",
        "Add IF NOT EXISTS T03_PEDESENHA2 Boolean DEFAULT False,",
        "Add IF NOT EXISTS T03_TAMCAR2 Boolean DEFAULT False,",
        "Add IF NOT EXISTS T03_AVISOESTMIN Boolean DEFAULT True,",
        "Add IF NOT EXISTS T03_ARQFOTO Varchar(60),", "Add IF NOT EXISTS T03_ULTREORDENA Date,",
        "Add IF NOT EXISTS T03_CRIARICONE Boolean DEFAULT True,",
        "Add IF NOT EXISTS T03_PASTABACKUP Varchar(100),",
        "Add IF NOT EXISTS T03_RELATORIO Boolean DEFAULT TRUE"}},
      {"T04_MATE",
       21,
       {"Alter Table T04_MATE", "Add IF NOT EXISTS T04_CODBARRA VARCHAR(13),",
        "Add IF NOT EXISTS T04_NUMORIGINAL VARCHAR(20),", "Add IF NOT EXISTS T04_LOCAL VARCHAR(05),",
        "Add IF NOT EXISTS T04_FOTO VARCHAR(30),", "Add IF NOT EXISTS T04_CUSTOMEDIO FLOAT DEFAULT 0,",
        "Add IF NOT EXISTS T04_NUMGRUPO INTEGER DEFAULT 1,",
        "Add IF NOT EXISTS T04_DESATIVADO BOOLEAN DEFAULT FALSE,",
        "Add IF NOT EXISTS T04_PESO FLOAT DEFAULT 0,", "Add IF NOT EXISTS T04_NCM VARCHAR(20),",
        "Add IF NOT EXISTS T04_OBS VARCHAR(60),", "Redefine IF EXISTS T04_ESTQATUAL DEFAULT 0,",
        "Redefine IF EXISTS T04_ESTQMINIMO DEFAULT 0,", "Redefine IF EXISTS T04_ESTQIDEAL DEFAULT 0,",
        "Redefine IF EXISTS T04_CUSTO DEFAULT 0"}},
      {"T06_GRUP", 4, {"Alter Table T06_GRUP", "Add IF NOT EXISTS T06_DESATIVADO BOOLEAN DEFAULT FALSE"}},
      {"T07_CC", 5, {"Alter Table T07_CC", "Add IF NOT EXISTS T07_DESATIVADO BOOLEAN DEFAULT FALSE"}},
      {"T08_FORN", 22, {"Alter Table T08_FORN", "Add IF NOT EXISTS T08_CNPJ2 VARCHAR(20)"}},
  };
  return list;
}

// The users' password hashes (kept apart from the old plain column) come by a statement of their own.
const std::vector<std::string> kPasswordHashLines = {"Alter Table T01_USUA",
                                                     "Add IF NOT EXISTS T01_SenhaHash VARCHAR(128)"};

// Engine backup copies of data and index files left by table maintenance, the old files a format
// upgrade keeps, and the tables of earlier releases that this one no longer has.
const char* const kLeftoverMasks[] = {"T*.DBK", "T*.IBK", "T*.DUP", "T*.IUP", "T05*.*",
                                      "T09*.*", "T10*.*", "T13*.*", "T14*.*"};

const QString kTryAgain =
    QString::fromUtf8("Tente novamente. Se essa mensagem persistir contacte o suporte.");

void RunLines(qorvan::TQORVANQuery& query, const std::vector<std::string>& lines) {
  query.Close();
  query.SQL().Clear();
  for (const std::string& line : lines)
    query.SQL().Add(line);
  query.ExecSQL();
}

} // namespace

TTableUpgrade::TTableUpgrade(TDM& dm, std::function<bool()> messagesOn)
    : DM_(dm), MessagesOn_(std::move(messagesOn)) {
}

void TTableUpgrade::Message(const QString& text) {
  if (MessagesOn_ && MessagesOn_())
    DM_.MyMessage(text, "OK", platform::TDialogType::Error, nullptr);
}

void TTableUpgrade::Address(const QString& dataFile, bool exclusive) {
  Table_.Close();
  Table_.SetTableName((DM_.ProgramFolderQ() + dataFile).toStdString());
  Table_.SetExclusive(exclusive);
}

void TTableUpgrade::NovosCamposNasTabelas() {
  for (const char* table : kFormatTables)
    AtualizaTabelasVersao4(QString::fromLatin1(table) + ".DAT", QString::fromLatin1(table) + ".IDX");
  for (const QString& table : DataTableNames())
    CorrigeLocale(table, DM_.ProgramFolderQ() + table + ".dat");
  AddNewColumns();
  for (const char* mask : kLeftoverMasks)
    DeleteFilesBesideProgram(DM_.ProgramFolderQ(), QString::fromLatin1(mask));
  DM_.Query0().Close();
}

void TTableUpgrade::AtualizaTabelasVersao4(const QString& vTabela, const QString& vIndice) {
  try {
    Address(vTabela, true);
    if (!Table_.VersionNum().starts_with('3'))
      return;
    DeleteFilesBesideProgram(DM_.ProgramFolderQ(), vIndice);
    Table_.UpgradeTable();
  } catch (const std::exception&) {
    // A table left in its old format is used as it is.
  }
  Table_.Close();
}

void TTableUpgrade::CorrigeLocale(const QString& vTabelaSQL, const QString& vTabela) {
  int32_t locale = 0;
  try {
    // Read without exclusive access: a table in use elsewhere reaches the statement, whose failure is
    // reported.
    Table_.Close();
    Table_.SetTableName(vTabela.toStdString());
    Table_.SetExclusive(false);
    locale = Table_.LocaleID();
    Table_.Close();
  } catch (const std::exception&) {
    // An unreadable or missing table keeps what it has; the others are still upgraded.
    Table_.Close();
    return;
  }
  if (locale == 1046)
    return;
  try {
    RunLines(DM_.Query0(), {"Alter Table " + vTabelaSQL.toStdString(), "LOCALE CODE 1046"});
  } catch (const std::exception&) {
    Message(QString::fromUtf8("Não foi possível alterar o idioma da tabela: \r") + vTabela + "\r" +
            kTryAgain);
  }
}

void TTableUpgrade::AddNewColumns() {
  for (const TNewColumns& step : NewColumns()) {
    const QString table = QString::fromLatin1(step.Table);
    const QString dataFile = table + ".dat";
    int columns = 0;
    bool hasPasswordHash = true;
    try {
      Address(dataFile, false);
      if (!Table_.Exists())
        continue;
      Table_.Open();
      columns = Table_.Fields().Count();
      hasPasswordHash = table != "T01_USUA" || Table_.FindField("T01_SenhaHash") != nullptr;
      Table_.Close();
    } catch (const std::exception&) {
      Table_.Close();
      const QString separator = table == "T01_USUA" ? "\n\r" : "\r";
      Message(QString::fromUtf8("Não foi possível acessar com exclusividade a tabela ") + dataFile +
              separator + QString::fromUtf8("Esta tabela não pode estar em uso neste momento."));
      continue;
    }
    try {
      if (columns < step.Threshold)
        RunLines(DM_.Query0(), step.Lines);
      if (!hasPasswordHash)
        RunLines(DM_.Query0(), kPasswordHashLines);
    } catch (const std::exception&) {
      Message(QString::fromUtf8("Não foi possível adicionar novos campos na tabela ") + dataFile + "\r" +
              kTryAgain);
    }
  }
}

} // namespace quendor
