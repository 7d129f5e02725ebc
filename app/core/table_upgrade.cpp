#include "app/core/table_upgrade.h"

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"
#include "app/core/shared_routines.h"
#include "engine/components/table_damage.h"

#include <string>
#include <vector>

namespace quendor {

namespace {

// The tables that may still be in the engine's "3.x" file format.
const char* const kFormatTables[] = {"T01_USUA", "T02_ACES", "T03_CONF", "T04_MATE",
                                     "T06_GRUP", "T07_CC",   "T08_FORN"};

// The columns each table gained since its first release, added as a new folder defines them
// (data_tables.h), and the columns whose default is redefined: the statement runs while the table has
// fewer columns than the threshold (every clause is conditional, so a table that has them all stays as
// it is).
struct TNewColumns {
  const char* Table;
  int Threshold;
  std::vector<const char*> Added;
  std::vector<const char*> Redefined;
};

const std::vector<TNewColumns>& NewColumns() {
  static const std::vector<TNewColumns> list = {
      {"T01_USUA",
       10,
       {"T01_Exclusao", "T01_SKIN", "T01_INCLUI", "T01_ALTERA", "T01_EXCLUI", "T01_Desativado"},
       {}},
      {"T03_CONF",
       15,
       {"T03_Skin", "T03_CasasDecV", "T03_CasasDecQ", "T03_CODBARRA", "T03_PedeSenha2", "T03_TAMCAR2",
        "T03_AvisoEstMin", "T03_ArqFoto", "T03_UltReordena", "T03_CriarIcone", "T03_PastaBackup",
        "T03_Relatorio"},
       {}},
      {"T04_MATE",
       21,
       {"T04_CodBarra", "T04_NumOriginal", "T04_Local", "T04_Foto", "T04_CustoMedio", "T04_NumGrupo",
        "T04_Desativado", "T04_Peso", "T04_NCM", "T04_Obs"},
       {"T04_EstqAtual", "T04_EstqMinimo", "T04_EstqIdeal", "T04_Custo"}},
      {"T06_GRUP", 4, {"T06_Desativado"}, {}},
      {"T07_CC", 5, {"T07_Desativado"}, {}},
      {"T08_FORN", 22, {"T08_CNPJ2"}, {}},
  };
  return list;
}

// The statement of one table: its added columns, then its defaults redefined to 0.
std::vector<std::string> NewColumnLines(const TNewColumns& step) {
  std::vector<std::string> clauses;
  for (const char* column : step.Added)
    clauses.push_back("Add IF NOT EXISTS " + ColumnDefinition(step.Table, column));
  for (const char* column : step.Redefined)
    clauses.push_back(std::string("Redefine IF EXISTS ") + column + " DEFAULT 0");
  std::vector<std::string> lines = {std::string("Alter Table ") + step.Table};
  for (size_t i = 0; i < clauses.size(); ++i)
    lines.push_back(clauses[i] + (i + 1 < clauses.size() ? "," : ""));
  return lines;
}

// The users' password hashes (kept apart from the old plain column) come by a statement of their own.
std::vector<std::string> PasswordHashLines() {
  return {"Alter Table T01_USUA", "Add IF NOT EXISTS " + ColumnDefinition("T01_USUA", "T01_SenhaHash")};
}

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
    } catch (const std::exception& error) {
      Table_.Close();
      // A damaged file is nobody's: the reorganisation's verification, which follows, reports it.
      if (qorvan::IsDamagedTableError(error))
        continue;
      const QString separator = table == "T01_USUA" ? "\n\r" : "\r";
      Message(QString::fromUtf8("Não foi possível acessar com exclusividade a tabela ") + dataFile +
              separator + QString::fromUtf8("Esta tabela não pode estar em uso neste momento."));
      continue;
    }
    try {
      if (columns < step.Threshold)
        RunLines(DM_.Query0(), NewColumnLines(step));
      if (!hasPasswordHash)
        RunLines(DM_.Query0(), PasswordHashLines());
    } catch (const std::exception&) {
      Message(QString::fromUtf8("Não foi possível adicionar novos campos na tabela ") + dataFile + "\r" +
              kTryAgain);
    }
  }
}

} // namespace quendor
