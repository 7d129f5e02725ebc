/*
 * Drives a run over a list of tables kept as rows of an in-memory dataset, which is at once the
 * grid's content, the work list and the report. BotaoOKClick releases the database, upgrades the
 * tables, reconnects and walks the rows: RecriaIndice verifies and rebuilds, ContaRegistros
 * counts, and both write their results into the current row. The row cursor is therefore shared
 * state: these methods need MemTable to stand on the row of the table they are given. A report of
 * removed records and, if no row failed, the recalculation end the run.
 */
#include "app/maintenance/Prog050.h"

#include "app/core/Prog000.h"
#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/template_support.h"
#include "app/maintenance/Prog051.h"
#include "app/maintenance/reorganisation_tables.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("FER_Reordena", Modal, TForm050);

namespace {

const char* const kCheck = "Check";
const char* const kResultado = "Resultado";
const char* const kDescricao = "Descricao";
const char* const kTabela = "Tabela";
const char* const kRegistros = "Registros";
// The records a repair of the table took away, so that the user learns what is gone.
const char* const kRemovidos = "Removidos";

// The tables whose index message speaks of one index file; the others have secondary indexes too.
bool OneIndexFile(const QString& vTabela) {
  // Compared without regard to case, so t01_usua.dat counts as T01_USUA.DAT.
  for (const char* table : {"T01_USUA.DAT", "T02_ACES.DAT", "T03_CONF.DAT", "T04_MATE.DAT"})
    if (vTabela.compare(QString::fromLatin1(table), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Upgrade messages wait until the main window's first activation is over, as at start.
bool UpgradeMessagesOn() {
  // A main window that does not exist yet, or is of another class, gives a null pointer here and
  // so keeps the messages off.
  const auto* main = qobject_cast<const TForm000*>(DM().MainWindow());
  return main != nullptr && main->vFlag;
}

QStringList MemoLines() {
  return {"",
          QString::fromUtf8("Esta rotina irá reordenar os arquivos"),
          QString::fromUtf8("de dados, otimizando o acesso aos dados"),
          QString::fromUtf8("e recriando os arquivos de índices. "),
          "",
          QString::fromUtf8("Utilize-a sempre após uma queda de"),
          QString::fromUtf8("energia  elétrica ou após um desligamento "),
          QString::fromUtf8("acidental do computador."),
          "",
          QString::fromUtf8("Não esqueça ainda de realizar "),
          QString::fromUtf8("frequentemente uma"),
          QString::fromUtf8("cópia do backup para um pendrive."),
          "",
          QString::fromUtf8("Para executar esta operação,"),
          QString::fromUtf8("é necessário que o programa não esteja"),
          QString::fromUtf8("em uso em outro computador."),
          ""};
}

} // namespace

// UpgradeMessagesOn is passed uncalled, which leaves Upgrade_ to ask for the answer itself.
TForm050::TForm050(QWidget* parent) : QDialog(parent), Upgrade_(DM(), UpgradeMessagesOn) {
  setObjectName("Form050");
  setWindowTitle("Reordena Arquivos");

  auto& defs = MemTable.FieldDefs();
  defs.Add(kCheck, platform::ftBoolean);
  defs.Add(kResultado, platform::ftString, 5);
  defs.Add(kDescricao, platform::ftString, 30);
  // Twelve characters hold a data file name exactly, as in T01_USUA.DAT; a longer name would need
  // a wider field, since the run reads the name back from here.
  defs.Add(kTabela, platform::ftString, 12);
  defs.Add(kRegistros, platform::ftInteger);
  defs.Add(kRemovidos, platform::ftInteger);
  MemTable.CreateDataSet();
  DataSource1.SetDataSet(&MemTable);

  DBGrid1 = new platform::TDBGrid(this, "DBGrid1");
  // Tabela is left out of the columns: the user sees the description, while the file name stays in
  // the row for the run.
  DBGrid1->SetColumns({{kCheck, kCheck, Qt::AlignCenter, true},
                       {kResultado, kResultado, {}},
                       {kDescricao, QString::fromUtf8("Descrição"), {}},
                       {kRegistros, kRegistros, {}},
                       {kRemovidos, kRemovidos, {}}});
  DBGrid1->SetDataSource(&DataSource1);
  // DBGrid1CellClick: a click in a row toggles its check box.
  DBGrid1->SetClickToggles(kCheck);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  SetCentredLines(Memo1, MemoLines());
  Memo1->setFixedWidth(300);

  BotaoOK = TemplateButton(this, "BotaoOK", "OK", "Reordena as tabelas do banco de dados.");
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar", "Fechar");
  auto* buttons = RightButtonRow({BotaoOK, BotaoFechar});
  auto* body = new QHBoxLayout;
  body->addWidget(DBGrid1, 1);
  body->addWidget(Memo1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(buttons);
  resize(860, 480);
  CentreOnMainWindow(this);

  connect(BotaoOK, &QPushButton::clicked, this, &TForm050::BotaoOKClick);
  connect(BotaoFechar, &QPushButton::clicked, this, &QDialog::close);
  MontaTabela();
}

TForm050::~TForm050() {
  // The grid's link goes before the table it reads.
  DBGrid1->SetDataSource(nullptr);
}

void TForm050::MontaTabela() {
  platform::TWaitCursor hourglass;
  MemTable.EmptyTable();
  for (const TReorganisationTable& table : ReorganisationTables())
    MontaRegistro(table.Tabela, table.Descricao);
  // Appending leaves the cursor on the last row; this brings the grid back to the top.
  MemTable.First();
}

void TForm050::MontaRegistro(const QString& vTabela, const QString& vDescricao) {
  MemTable.Append();
  // Rows start checked, which is how the weekly run covers every table without touching the grid.
  MemTable.FieldByName(kCheck).SetAsBoolean(true);
  MemTable.FieldByName(kResultado).SetAsString("");
  MemTable.FieldByName(kDescricao).SetAsString(vDescricao.toStdString());
  MemTable.FieldByName(kTabela).SetAsString(vTabela.toStdString());
  MemTable.FieldByName(kRegistros).SetAsInteger(0);
  MemTable.FieldByName(kRemovidos).SetAsInteger(0);
  MemTable.Post();
}

void TForm050::Message(const QString& text) {
  DM().MyMessage(text, "OK", platform::TDialogType::Error, this);
}

void TForm050::BotaoOKClick() {
  // The repaints between tables run the event loop: a second OK must not start a second run inside.
  if (Running_)
    return;
  Running_ = true;
  // Clears the flag on every way out, the early return after a failed database step included;
  // otherwise the window could not run again.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{Running_};
  TDM& dm = DM();
  try {
    // The upgrade opens the tables exclusively, so the connection and the data module's datasets
    // must let go of them first. The connection is back before the rows are walked.
    dm.Database1().Close();
    dm.Query0().Close();
    dm.Query1().Close();
    dm.Query2().Close();
    dm.T03_CONFIG().Close();
    NovosCamposNasTabelas();
    dm.Database1().Open();
  } catch (const std::exception& error) {
    // Without the upgrade or the connection no table is processed, and the rows keep what they
    // showed before.
    Message(DatabaseAccessMessage(error));
    return;
  }
  // Lets the window paint but leaves clicks and keys waiting, so the user cannot change a check
  // box in the middle of the run.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  bool failed = false;
  MemTable.First();
  while (!MemTable.Eof()) {
    const QString table = QString::fromStdString(MemTable.FieldByName(kTabela).AsString());
    RecriaIndice(MemTable.FieldByName(kCheck).AsBoolean(), table);
    // Counted for unchecked rows too, so Registros is filled in whether or not the table was
    // rebuilt.
    ContaRegistros(table);
    // Read after the row is posted. One "Erro" is enough: later rows that succeed do not clear the
    // flag.
    failed = failed || MemTable.FieldByName(kResultado).AsString() == "Erro";
    MemTable.Next();
  }
  AvisaRegistrosRemovidos();
  // The recalculation works on the tables just treated, so it is skipped when one of them could
  // not be verified or rebuilt.
  if (!failed)
    RecalculaSaldo();
}

void TForm050::ReordenaSemanal() {
  BotaoOKClick();
}

void TForm050::RecriaIndice(bool vCheck, const QString& vTabela) {
  // The row stays in edit until the Post at the end; VerificaTabela depends on that to record
  // Removidos.
  MemTable.Edit();
  // Set first and overwritten only on failure, so an unchecked row also ends as "OK" and does not
  // hold back the recalculation.
  MemTable.FieldByName(kResultado).SetAsString("OK");
  if (vCheck && IsReorganisationTable(vTabela)) {
    // Indexes are rebuilt only after verification passes. When it does not, VerificaTabela has
    // already told the user why, and the else branch merely marks the row.
    if (VerificaTabela(vTabela)) {
      try {
        RebuildIndexes(Upgrade_.Table(), DM().ProgramFolderQ(), vTabela);
      } catch (const std::exception&) {
        MemTable.FieldByName(kResultado).SetAsString("Erro");
        Message(QString::fromUtf8(OneIndexFile(vTabela)
                                      ? "Ocorreu um erro na criação do arquivo de índice da tabela "
                                      : "Ocorreu um erro na criação dos arquivos de índices da tabela ") +
                vTabela + "\r" + "Tente novamente.");
      }
    } else
      MemTable.FieldByName(kResultado).SetAsString("Erro");
  }
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  MemTable.Post();
}

bool TForm050::VerificaTabela(const QString& vTabela) {
  const TVerifyResult result = VerifyAndRepair(Upgrade_.Table(), DM().ProgramFolderQ(), vTabela);
  // Recorded before the outcome is judged, so a table refused below still shows its count. With
  // MemTable merely browsing, the table is verified and nothing is written to the row.
  if (MemTable.State() != platform::TDataSetState::dsBrowse)
    MemTable.FieldByName(kRemovidos).SetAsInteger(result.RecordsRemoved);
  switch (result.Outcome) {
  case TVerifyOutcome::NotFound:
    Message("A tabela " + vTabela + QString::fromUtf8(" não foi encontrada na pasta atual."));
    return false;
  case TVerifyOutcome::Corrupt:
    Message("A tabela " + vTabela + QString::fromUtf8(" está corrompida. ") + "\r" +
            QString::fromUtf8("Será necessário que restaure a cópia de segurança."));
    return false;
  case TVerifyOutcome::NoAccess:
    Message(QString::fromUtf8("Não foi possível acessar com exclusividade a tabela ") + vTabela + "\r" +
            QString::fromUtf8("Esta tabela não pode estar em uso neste momento."));
    return false;
  case TVerifyOutcome::Sound:
  // A table that was not checked passes like a sound one, and the index rebuild is still
  // attempted.
  case TVerifyOutcome::Unchecked:
    break;
  }
  return true;
}

void TForm050::ContaRegistros(const QString& vTabela) {
  try {
    // Counted before the row is touched, so if counting throws, the row keeps its previous number.
    const int32_t count = CountRecords(Upgrade_.Table(), DM().ProgramFolderQ(), vTabela);
    // RecriaIndice has posted the row, so it must be put back in edit before the count can be
    // stored.
    if (MemTable.State() == platform::TDataSetState::dsBrowse)
      MemTable.Edit();
    MemTable.FieldByName(kRegistros).SetAsInteger(count);
    MemTable.Post();
  } catch (const std::exception&) {
    // A failure after Edit would leave the row half written; cancelling returns the table to
    // browsing, ready for the caller's Next.
    if (MemTable.State() != platform::TDataSetState::dsBrowse)
      MemTable.Cancel();
    Message("Ocorreu um erro ao abrir a tabela " + vTabela + "." + "\r" + "Tente novamente.");
  }
}

void TForm050::AvisaRegistrosRemovidos() {
  QString lines;
  for (MemTable.First(); !MemTable.Eof(); MemTable.Next()) {
    const int removed = MemTable.FieldByName(kRemovidos).AsInteger();
    if (removed <= 0)
      continue;
    // Each line starts with its own break, so the first one falls below the heading. Three records
    // removed from T04_MATE.DAT give its description followed by "(T04_MATE.DAT): 3 registros"; a
    // single one gives "1 registro".
    lines += "\r" + QString::fromStdString(MemTable.FieldByName(kDescricao).AsString()) + " (" +
             QString::fromStdString(MemTable.FieldByName(kTabela).AsString()) +
             "): " + QString::number(removed) + (removed == 1 ? " registro" : " registros");
  }
  // The loop ends past the last row; the cursor goes back to the top even when there is nothing to
  // report.
  MemTable.First();
  if (lines.isEmpty())
    return;
  DM().MyMessage(QString::fromUtf8("Foram removidos registros danificados que não puderam ser recuperados:") +
                     lines + "\r\r" +
                     QString::fromUtf8("Confira os dados destas tabelas. Se necessário, restaure a cópia de "
                                       "segurança."),
                 "OK", platform::TDialogType::Warning, this);
}

void TForm050::RecalculaSaldo() {
  // This window is only the fallback parent, as it may itself be unseen in the weekly run.
  TForm051 recalculation(DM().MainWindow() != nullptr ? DM().MainWindow() : this);
  CentreOnMainWindow(&recalculation);
  // exec returns once the recalculation window has closed itself, so the local object outlives the
  // work it runs.
  recalculation.exec();
}

void TForm050::NovosCamposNasTabelas() {
  Upgrade_.NovosCamposNasTabelas();
}

} // namespace quendor
