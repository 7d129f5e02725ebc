/*
 * Holds the layout of the data folder's tables as a single list of definitions, from which the
 * rest of the code derives its answers. CreateMissingTables walks that list, tests for each
 * table's data file and, where it is absent, has CreateTable build and run the statements on the
 * data module's Query0. DataTableNames, ColumnDefinition and TableIndexes only read the list, so a
 * column or index changed there changes for creation, upgrade and reorganisation together. Each
 * column is a text whose name ends at the first blank, and the code relies on that form wherever
 * it needs a bare column name.
 */
#include "app/core/data_tables.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"

#include <QDir>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendor {

namespace {

// One table of a new folder: its column definitions (the first is the auto-increment key, except in
// T03_CONF, which has no key) and its secondary indexes, each on one column.
struct TTableDefinition {
  // Also the base name of the data file: DataFileExists appends ".dat" to it.
  const char* Name;
  // When true, Columns[0] must be the key column, since CreateTable and TableIndexes both take the
  // key's name from there.
  bool Keyed;
  // Each text is the column name, one blank, then type and default, ready to paste into Create
  // Table. A tab or other separator after the name would break the name look-ups, which cut at the
  // first blank.
  std::vector<const char*> Columns;
  // Index name first, column name second; CreateTable and TableIndexes unpack the pairs in that
  // order.
  std::vector<std::pair<const char*, const char*>> Indexes;
};

// Text columns are as long as their entry fields accept. The upgrade adds the columns older folders
// lack by these same definitions (ColumnDefinition), so a new folder and an upgraded one read alike.
// T04_Reservado is read and written by nothing: it brings the materials to the column count at which
// the start-up upgrade leaves them alone, since its statement redefines column defaults and so would
// rewrite the table at every start.
const std::vector<TTableDefinition>& Definitions() {
  // Built on the first call and kept until the program ends, so references to it stay valid. The
  // order of the entries is the order of DataTableNames and of creation.
  static const std::vector<TTableDefinition> definitions = {
      {"T01_USUA",
       true,
       {"T01_NumUsuario AUTOINC", "T01_Usuario VARCHAR(20)", "T01_Senha VARCHAR(20)", "T01_Exclusao DATE",
        "T01_SKIN INTEGER DEFAULT 1", "T01_INCLUI BOOLEAN DEFAULT TRUE", "T01_ALTERA BOOLEAN DEFAULT TRUE",
        "T01_EXCLUI BOOLEAN DEFAULT TRUE", "T01_Desativado BOOLEAN DEFAULT FALSE",
        "T01_SenhaHash VARCHAR(128)"},
       {}},
      {"T02_ACES",
       true,
       {"T02_NUMACESSO AUTOINC", "T02_NumUsuario INTEGER", "T02_Acao VARCHAR(100)", "T02_Acesso VARCHAR(1)"},
       {}},
      {"T03_CONF",
       false,
       {"T03_Rodape VARCHAR(60)", "T03_MarSup INTEGER", "T03_Skin SMALLINT DEFAULT 0",
        "T03_CasasDecV SMALLINT DEFAULT 2", "T03_CasasDecQ SMALLINT DEFAULT 2",
        "T03_CODBARRA BOOLEAN DEFAULT FALSE", "T03_PedeSenha2 BOOLEAN DEFAULT FALSE",
        "T03_TAMCAR2 BOOLEAN DEFAULT FALSE", "T03_AvisoEstMin BOOLEAN DEFAULT TRUE",
        "T03_ArqFoto VARCHAR(60)", "T03_UltReordena DATE", "T03_CriarIcone BOOLEAN DEFAULT TRUE",
        "T03_PastaBackup VARCHAR(100)", "T03_Relatorio BOOLEAN DEFAULT TRUE"},
       {}},
      {"T04_MATE",
       true,
       {"T04_NumMaterial AUTOINC",
        "T04_NomeMaterial VARCHAR(40)",
        "T04_Unidade VARCHAR(5)",
        "T04_DATACADASTRO DATE",
        "T04_EstqMinimo FLOAT DEFAULT 0",
        "T04_EstqIdeal FLOAT DEFAULT 0",
        "T04_EstqAtual FLOAT DEFAULT 0",
        "T04_Custo FLOAT DEFAULT 0",
        "T04_Venda FLOAT",
        "T04_Exclusao DATE",
        "T04_CodBarra VARCHAR(13)",
        "T04_NumOriginal VARCHAR(20)",
        "T04_Local VARCHAR(5)",
        "T04_Foto VARCHAR(30)",
        "T04_CustoMedio FLOAT DEFAULT 0",
        "T04_NumGrupo INTEGER DEFAULT 1",
        "T04_Desativado BOOLEAN DEFAULT FALSE",
        "T04_Peso FLOAT DEFAULT 0",
        "T04_NCM VARCHAR(20)",
        "T04_Obs VARCHAR(60)",
        "T04_Reservado INTEGER"},
       {{"I04_NOMEMATERIAL", "T04_NomeMaterial"},
        {"I04_CODBARRA", "T04_CodBarra"},
        {"I04_NUMORIGINAL", "T04_NumOriginal"},
        {"I04_NUMGRUPO", "T04_NumGrupo"}}},
      {"T06_GRUP",
       true,
       {"T06_NumGrupo AUTOINC", "T06_NomeGrupo VARCHAR(30)", "T06_Exclusao DATE",
        "T06_Desativado BOOLEAN DEFAULT FALSE"},
       {{"I06_NOMEGRUPO", "T06_NomeGrupo"}}},
      {"T07_CC",
       true,
       {"T07_NumCC AUTOINC", "T07_CentroCusto VARCHAR(40)", "T07_Exclusao DATE",
        "T07_Desativado BOOLEAN DEFAULT FALSE"},
       {{"I07_NOMECC", "T07_CentroCusto"}}},
      {"T08_FORN",
       true,
       {"T08_NumFornec AUTOINC",       "T08_Fornecedor VARCHAR(50)",
        "T08_RazaoSocial VARCHAR(40)", "T08_CONTATO VARCHAR(40)",
        "T08_ENDERECO VARCHAR(40)",    "T08_BAIRRO VARCHAR(20)",
        "T08_Cidade VARCHAR(30)",      "T08_Estado VARCHAR(2)",
        "T08_CEP VARCHAR(10)",         "T08_PONTOREFER VARCHAR(40)",
        "T08_TELEFONE1 VARCHAR(18)",   "T08_TELEFONE2 VARCHAR(18)",
        "T08_FAX VARCHAR(18)",         "T08_INSCRICAO VARCHAR(20)",
        "T08_INTERNET VARCHAR(40)",    "T08_SITE VARCHAR(40)",
        "T08_OBS1 VARCHAR(60)",        "T08_OBS2 VARCHAR(60)",
        "T08_Exclusao DATE",           "T08_Desativado BOOLEAN DEFAULT FALSE",
        "T08_CNPJ2 VARCHAR(20)"},
       {{"I08_FORNECEDOR", "T08_Fornecedor"}}},
      {"T11_KIT1",
       true,
       {"T11_NumKit AUTOINC", "T11_NomeKit VARCHAR(40)", "T11_Desativado BOOLEAN", "T11_Exclusao DATE"},
       {{"I11_NOMEKIT", "T11_NomeKit"}}},
      {"T12_KIT2",
       true,
       {"T12_SEQUENCIAL AUTOINC", "T12_NumKit INTEGER", "T12_NumMaterial INTEGER", "T12_Qtd FLOAT"},
       {{"I12_NUMKIT", "T12_NumKit"}, {"I12_NUMMATERIAL", "T12_NumMaterial"}}},
      {"T16_FUNC",
       true,
       {"T16_NumFunc AUTOINC", "T16_Funcionario VARCHAR(40)", "T16_Desativado BOOLEAN", "T16_Exclusao DATE"},
       {{"I16_FUNCIONARIO", "T16_Funcionario"}}},
      {"T17_ENT1",
       true,
       {"T17_NumEntrada AUTOINC", "T17_NumFornec INTEGER", "T17_Data DATE", "T17_DataPedido DATE",
        "T17_NF VARCHAR(40)", "T17_Obs1 VARCHAR(40)", "T17_Obs2 VARCHAR(40)", "T17_Entrada BOOLEAN",
        "T17_Exclusao DATE"},
       {{"I17_NUMFORNEC", "T17_NumFornec"}, {"I17_DATA", "T17_Data"}}},
      {"T18_ENT2",
       true,
       {"T18_SEQUENCIAL AUTOINC", "T18_NumEntrada INTEGER", "T18_NumMaterial INTEGER", "T18_Qtd FLOAT",
        "T18_Valor FLOAT", "T18_Total FLOAT"},
       {{"I18_NUMENTRADA", "T18_NumEntrada"}, {"I18_NUMMATERIAL", "T18_NumMaterial"}}},
      {"T19_SAI1",
       true,
       {"T19_NumSaida AUTOINC", "T19_NumCC INTEGER", "T19_NumFunc INTEGER", "T19_Data DATE",
        "T19_DataRequis DATE", "T19_NF VARCHAR(40)", "T19_Obs1 VARCHAR(40)", "T19_Obs2 VARCHAR(40)",
        "T19_Saida BOOLEAN", "T19_Exclusao DATE"},
       {{"I19_NUMCC", "T19_NumCC"}, {"I19_NUMFUNC", "T19_NumFunc"}, {"I19_DATA", "T19_Data"}}},
      {"T20_SAI2",
       true,
       {"T20_SEQUENCIAL AUTOINC", "T20_NumSaida INTEGER", "T20_NumMaterial INTEGER", "T20_Qtd FLOAT",
        "T20_Valor FLOAT", "T20_Total FLOAT", "T20_NumKit INTEGER", "T20_QtdKit INTEGER"},
       {{"I20_NUMSAIDA", "T20_NumSaida"}, {"I20_NUMMATERIAL", "T20_NumMaterial"}}},
      {"T21_EMP1",
       true,
       {"T21_NumEmprest AUTOINC", "T21_NumFunc INTEGER", "T21_Data DATE", "T21_Obs1 VARCHAR(40)",
        "T21_Obs2 VARCHAR(40)", "T21_Exclusao DATE"},
       {{"I21_NUMFUNC", "T21_NumFunc"}, {"I21_DATA", "T21_Data"}}},
      {"T22_EMP2",
       true,
       {"T22_SEQUENCIAL AUTOINC", "T22_NumEmprest INTEGER", "T22_NumMaterial INTEGER", "T22_Qtd FLOAT",
        "T22_NumKit INTEGER", "T22_QtdKit INTEGER", "T22_Devolucao DATE"},
       {{"I22_NUMEMPREST", "T22_NumEmprest"},
        {"I22_NUMMATERIAL", "T22_NumMaterial"},
        {"I22_DEVOLUCAO", "T22_Devolucao"}}},
  };
  return definitions;
}

// The engine finds table files without regard to case, so a folder written elsewhere with
// "t01_usua.dat" already holds the table.
bool DataFileExists(const QString& folder, const QString& table) {
  // QDir matches name filters without regard to case unless told otherwise, which gives the
  // comparison needed here. Hidden files count as well, so a hidden table is not created a second
  // time. A folder that does not exist lists nothing, and its tables count as absent.
  return !QDir(folder).entryList({table + ".dat"}, QDir::Files | QDir::Hidden).isEmpty();
}

// Assembles one Create Table statement line by line, runs it, then runs one Create Index per
// secondary index. The indexes come last because they need the table to exist. The query is closed
// and its text cleared first, as it may still hold an earlier statement.
void CreateTable(qorvan::TQORVANQuery& query, const TTableDefinition& table) {
  query.Close();
  query.SQL().Clear();
  query.SQL().Add(std::string("Create Table ") + table.Name + " (");
  for (size_t i = 0; i < table.Columns.size(); ++i) {
    // A comma follows a column when something else follows it in the list. T06_GRUP is keyed, so
    // its four columns all get one, the last because the Primary Key clause comes next. T03_CONF
    // has fourteen columns and no key, so only the first thirteen get one.
    const bool more = i + 1 < table.Columns.size() || table.Keyed;
    query.SQL().Add(std::string(table.Columns[i]) + (more ? "," : ""));
  }
  if (table.Keyed) {
    // The name is what stands before the first blank: "T04_NumMaterial AUTOINC" is cut at position
    // 15 and gives "Primary Key (T04_NumMaterial)".
    const std::string key = table.Columns[0];
    query.SQL().Add("Primary Key (" + key.substr(0, key.find(' ')) + ")");
  }
  // The closing bracket here ends the one opened after the table name, so this line must stay
  // last, and no comma precedes it.
  query.SQL().Add("Locale Code 1046)");
  query.ExecSQL();
  for (const auto& [index, column] : table.Indexes) {
    // For the first index of T06_GRUP this reads "Create Index I06_NOMEGRUPO On T06_GRUP
    // (T06_NomeGrupo)".
    FillQuery(query, {std::string("Create Index ") + index + " On " + table.Name + " (" + column + ")"});
    query.ExecSQL();
  }
}

// The settings table holds exactly one row; a new folder starts with the defaults: no login, two
// decimals, the minimum-stock warning, the shortcut and report sizing on, and the weekly reorganisation
// due at once.
void InsertDefaultSettings(qorvan::TQORVANQuery& query) {
  // Columns and values pair up by position, ten of each, so T03_MarSup gets 10 and T03_Relatorio
  // gets True. The four columns left out (T03_Rodape, T03_ArqFoto, T03_UltReordena,
  // T03_PastaBackup) have no default in the definitions and stay null.
  FillQuery(query,
            {"Insert Into T03_CONF", "(T03_MarSup, T03_Skin, T03_CasasDecV, T03_CasasDecQ, T03_CODBARRA,",
             " T03_PedeSenha2, T03_TAMCAR2, T03_AvisoEstMin, T03_CriarIcone, T03_Relatorio)",
             "Values (10, 0, 2, 2, False, False, False, True, True, True)"});
  query.ExecSQL();
}

} // namespace

// The lambda runs once, on the first call, and later calls return the same list.
const QStringList& DataTableNames() {
  static const QStringList names = [] {
    QStringList list;
    for (const TTableDefinition& table : Definitions())
      list << QString::fromLatin1(table.Name);
    return list;
  }();
  return names;
}

// Finds the table, then compares the name part of each of its columns. The result keeps the
// spelling of the definitions: "t04_mate" with "t04_peso" gives "T04_Peso FLOAT DEFAULT 0".
std::string ColumnDefinition(const std::string& table, const std::string& column) {
  const auto same = [](const std::string& a, const std::string& b) {
    return QString::fromLatin1(a).compare(QString::fromLatin1(b), Qt::CaseInsensitive) == 0;
  };
  for (const TTableDefinition& definition : Definitions()) {
    if (!same(definition.Name, table))
      continue;
    // Comparing the whole name up to the blank, not a prefix, keeps T04_Custo apart from
    // T04_CustoMedio.
    for (const std::string text : definition.Columns)
      if (same(text.substr(0, text.find(' ')), column))
        return text;
  }
  // Reached for an unknown table and for an unknown column of a known table alike; the message
  // carries both names.
  throw std::logic_error("ColumnDefinition: no column " + table + "." + column);
}

// For T12_KIT2 this gives T12_SEQUENCIAL as primary column and the two pairs I12_NUMKIT on
// T12_NumKit and I12_NUMMATERIAL on T12_NumMaterial.
TTableIndexes TableIndexes(const std::string& table) {
  for (const TTableDefinition& definition : Definitions()) {
    if (QString::fromLatin1(definition.Name).compare(QString::fromStdString(table), Qt::CaseInsensitive) != 0)
      continue;
    TTableIndexes indexes;
    // Without a key the first column is an ordinary one, so PrimaryColumn must stay empty instead
    // of naming it.
    if (definition.Keyed) {
      const std::string key = definition.Columns[0];
      indexes.PrimaryColumn = key.substr(0, key.find(' '));
    }
    for (const auto& [name, column] : definition.Indexes)
      indexes.Secondary.emplace_back(name, column);
    return indexes;
  }
  throw std::logic_error("TableIndexes: no table " + table);
}

// Decides table by table, so a folder that holds only some of the tables gets just the others.
// Running it again on a complete folder creates nothing.
void CreateMissingTables(TDM& dm) {
  qorvan::TQORVANQuery& query = dm.Query0();
  for (const TTableDefinition& table : Definitions()) {
    // The test looks at the file's name alone; the columns of an existing table are not compared
    // with the definitions here.
    if (DataFileExists(dm.ProgramFolderQ(), QString::fromLatin1(table.Name)))
      continue;
    CreateTable(query, table);
    // Tied to the creation of the table, so that a folder with its own settings never gets a
    // second row. The std::string makes this a comparison of text, not of pointers.
    if (std::string(table.Name) == "T03_CONF")
      InsertDefaultSettings(query);
  }
  query.Close();
}

} // namespace quendor
