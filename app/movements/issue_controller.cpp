/*
 * Checks requisitions and issues and writes them together with their stock movements. Validar runs
 * before any transaction; Gravar, Excluir, Converte and DesfazConversao each hand a body to
 * RunDocumentWrite. Where a stored document is involved, the body re-reads its kind, runs an
 * UPDATE that must hit one row, and then moves the balances. Stored items are posted by
 * PostStoredItems, new ones by AtualizaSaldo, and both end in ChangeBalance. The private steps
 * take the document from OBJ_MODEL.T19_NUMSAIDA, so it must be right before they run.
 */
#include "app/movements/issue_controller.h"
#include "app/core/register_write.h"

#include "app/core/data_module.h"
#include "app/core/prepared_statements.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/movements/document_write.h"
#include "app/movements/item_list.h"
#include "app/movements/stock_balance.h"
#include "platform/ui/date_convert.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quendor {

namespace {

// Shared by Validar and RequireFreeNumber, so the user reads the same text whether the duplicate
// is found before the save or during it.
const char* const kNotaDuplicada = "A nota de saída informada já foi cadastrada em outra saída.";

// The requisition date typed as dd/mm/yyyy (day and month may have one digit); a text that is no date
// raises, as the form's own conversion would.
qorvan::TDateTime RequisitionDate(const QString& text) {
  const QString trimmed = text.trimmed();
  // "05/03/2024" matches this pattern; "5/3/2024" fails here and matches the shorter one below. An
  // empty text matches neither, so a requisition without a date makes the save fail and roll back.
  QDate date = QDate::fromString(trimmed, "dd/MM/yyyy");
  if (!date.isValid())
    date = QDate::fromString(trimmed, "d/M/yyyy");
  if (!date.isValid())
    throw std::runtime_error("'" + text.toStdString() + "' não é uma data válida");
  return platform::ToDateTime(date);
}

// The header columns whose value depends on the kind, at their parameter positions: an issue writes
// its date and document number and no requisition date; a requisition no date and an empty (null)
// number, and its requisition date.
void BindIssueKindColumns(qorvan::TQORVANQuery& query, const TModelT19_SAID& model, int date, int nf,
                          int requisitionDate) {
  // Both types are set before the branches because each branch clears one of the two dates, and a
  // cleared parameter has no value to tell its type.
  Param(query, date).SetDataType(platform::ftDate);
  Param(query, requisitionDate).SetDataType(platform::ftDate);
  if (model.T19_SAIDA) {
    Param(query, date).SetAsDate(platform::ToDateTime(model.T19_DATA));
    Param(query, nf).SetAsString(model.T19_NF.toStdString());
    Param(query, requisitionDate).Clear();
  } else {
    Param(query, date).Clear();
    Param(query, nf).SetAsString("");
    Param(query, requisitionDate).SetAsDate(RequisitionDate(model.T19_DATAREQUIS));
  }
}

// Whether a live document other than `number` (when not 0) carries `nf`. Engine failures reach the
// caller.
bool NoteTaken(TPreparedStatements& statements, const QString& nf, int number) {
  std::vector<std::string> lines{"Select T19_Data ", "From T19_SAI1 ", "Where ", "T19_Exclusao is null and ",
                                 "T19_NF        = :p00     "};
  // The text and the bound parameters must agree: :p01 exists only when a number is given. With
  // number 15, document 15 does not clash with its own note; with 0, every live document counts.
  if (number != 0)
    lines.emplace_back("and T19_NumSaida <> :p01 ");
  qorvan::TQORVANQuery& query = statements.Query(DM().Query1(), lines);
  // Bound untrimmed, just as BindIssueKindColumns stores it; the callers trim only to test for a
  // blank.
  Param(query, 0).SetAsString(nf.toStdString());
  if (number != 0)
    Param(query, 1).SetAsInteger(number);
  query.Open();
  const bool taken = !query.Eof();
  query.Close();
  return taken;
}

// Material and quantity of every stored item of document `number`, sorted. Engine failures reach the
// caller.
std::vector<std::pair<int, double>> IssueStoredItems(TPreparedStatements& statements, int number) {
  qorvan::TQORVANQuery& query = statements.Query(
      DM().Query1(), {"Select T20_NumMaterial, T20_Qtd From T20_SAI2 ", "Where ", "T20_NumSaida = :p00  "});
  Param(query, 0).SetAsInteger(number);
  query.Open();
  std::vector<std::pair<int, double>> items;
  for (query.First(); !query.Eof(); query.Next())
    items.emplace_back(query.FieldByName("T20_NumMaterial").AsInteger(),
                       query.FieldByName("T20_Qtd").AsFloat());
  query.Close();
  // The order must match that of the caller's sorted list, since the two vectors are compared
  // position by position.
  std::sort(items.begin(), items.end());
  return items;
}

} // namespace

bool TContrT19_SAID::Validar(const QString& vOperacao) {
  const TModelT19_SAID& model = OBJ_MODEL;
  // Returns false itself, so a failed check can set message and focus and leave Validar in one
  // statement.
  const auto refuse = [this](const char* message, int focus) {
    MSG_MENSAGEM = QString::fromUtf8(message);
    MSG_FOCO = focus;
    return false;
  };
  if (vOperacao == kDetalhe)
    return CheckItemEntry(model.T20_NUMMATERIAL, model.T20_QTD, model.T20_VALOR, MSG_MENSAGEM, MSG_FOCO);
  // The header checks do not look at T19_SAIDA: a requisition also needs a valid T19_DATA here,
  // although its stored date is null.
  QString dateMessage;
  if (!CheckDocumentDate(model.T19_DATA, dateMessage)) {
    MSG_MENSAGEM = dateMessage;
    MSG_FOCO = kFocoData;
    return false;
  }
  if (model.T19_NUMCC == 0)
    return refuse("O centro de custo precisa ser informado.", kFocoNumCC);
  if (model.T19_NUMFUNC == 0)
    return refuse("O funcionário precisa ser informado.", kFocoNumFunc);
  // A blank note is not looked up, so several documents may have none. Outside kAlteracao the
  // number passed is 0, so a T19_NUMSAIDA left in the model by an earlier save does not hide that
  // document from the check.
  if (!TrimControl(model.T19_NF).isEmpty() &&
      NoteTaken(Statements_, model.T19_NF, vOperacao == kAlteracao ? model.T19_NUMSAIDA : 0))
    return refuse(kNotaDuplicada, kFocoNF);
  return true;
}

bool TContrT19_SAID::Gravar(platform::TDataSet& vMemTable) {
  // The null pointer skips the comparison with the items the form loaded.
  return GravaSaida(vMemTable, nullptr);
}

bool TContrT19_SAID::Gravar(platform::TDataSet& vMemTable, std::vector<std::pair<int, double>> vItensLidos) {
  // The list is taken by value, so it can be put in the order of IssueStoredItems without touching
  // the caller's copy.
  std::sort(vItensLidos.begin(), vItensLidos.end());
  return GravaSaida(vMemTable, &vItensLidos);
}

bool TContrT19_SAID::GravaSaida(platform::TDataSet& vMemTable,
                                const std::vector<std::pair<int, double>>* expected) {
  // Copied before the body runs because GravaSaidaMaster overwrites the model's field. If an
  // insert gets number 41 and an item then fails, the rollback removes 41 and the model returns to
  // 0, so the next attempt inserts again instead of updating a missing document.
  const int number = OBJ_MODEL.T19_NUMSAIDA;
  const bool saved =
      RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Gravação realizada com sucesso.", kErroGravacao, [&] {
        const TModelT19_SAID& model = OBJ_MODEL;
        if (number != 0) {
          RequireStoredKind(model.T19_SAIDA);
          // Must come before the DELETE below, while the old rows still exist. A different count,
          // material or quantity refuses the change, and quantities are compared exactly.
          if (expected != nullptr && IssueStoredItems(Statements_, number) != *expected)
            throw EDocumentChanged();
          RequireFreeNumber();
          // The kind is a condition and not a column being set, so a save cannot turn a
          // requisition into an issue or back. If the row is deleted or changes kind, no row
          // matches and RequireOneRow raises.
          qorvan::TQORVANQuery& query = Statements_.Query(
              DM().Query1(),
              {"Update T19_SAI1 ", "Set   ", "T19_NumCC       = :p00 , T19_Data    = :p01, ",
               "T19_NF          = :p02 , T19_Obs1    = :p03, ",
               "T19_NumFunc     = :p04 , T19_Obs2    = :p05, ", "T19_DataRequis  = :p06 ", "Where ",
               "T19_NumSaida    = :p07 ", "and T19_Exclusao is null ", "and T19_Saida   = :p08 "});
          Param(query, 0).SetAsInteger(model.T19_NUMCC);
          // The positions follow the UPDATE text: date 1, note 2, requisition date 6. The INSERT
          // in GravaSaidaMaster has the note at 4.
          BindIssueKindColumns(query, model, 1, 2, 6);
          Param(query, 3).SetAsString(model.T19_OBS1.toStdString());
          Param(query, 4).SetAsInteger(model.T19_NUMFUNC);
          Param(query, 5).SetAsString(model.T19_OBS2.toStdString());
          Param(query, 7).SetAsInteger(number);
          Param(query, 8).SetAsBoolean(model.T19_SAIDA);
          query.ExecSQL();
          RequireOneRow(query);
          // The old quantities go back before their rows are deleted, as AumentaSaldo reads them
          // from T20_SAI2. With a balance of 90 and a stored quantity of 10 changed to 4, it rises
          // to 100 here and GravaSaidaDetalhe takes it to 96.
          if (model.T19_SAIDA)
            AumentaSaldo();
          qorvan::TQORVANQuery& deletion =
              Statements_.Query(DM().Query1(), {"Delete From T20_SAI2 ", "Where ", "T20_NumSaida = :p00 "});
          Param(deletion, 0).SetAsInteger(number);
          deletion.ExecSQL();
        } else {
          RequireFreeNumber();
          GravaSaidaMaster();
        }
        // Both branches meet here once T19_NUMSAIDA is settled, because every item row stores that
        // number.
        GravaSaidaDetalhe(vMemTable);
      });
  // A failed insert leaves no document: the model keeps the number it had.
  if (!saved)
    OBJ_MODEL.T19_NUMSAIDA = number;
  return saved;
}

bool TContrT19_SAID::Excluir() {
  return RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Exclusão realizada com sucesso.", kErroExclusao, [&] {
    const bool issue = OBJ_MODEL.T19_SAIDA;
    RequireStoredKind(issue);
    // The exclusion comes first, so a document already deleted raises before any balance moves and
    // its quantities cannot be given back twice. The item rows remain, so AumentaSaldo can still
    // read them.
    ExcluiSaida(issue);
    if (issue)
      AumentaSaldo();
  });
}

bool TContrT19_SAID::Converte() {
  return ConverteSaida(nullptr);
}

bool TContrT19_SAID::Converte(platform::TDataSet& vItens) {
  std::vector<std::pair<int, double>> expected;
  // This walk runs outside RunDocumentWrite, so an exception raised here reaches the caller
  // instead of becoming MSG_MENSAGEM.
  platform::TField& material = vItens.FieldByName("T20_NumMaterial");
  platform::TField& qtd = vItens.FieldByName("T20_Qtd");
  for (vItens.First(); !vItens.Eof(); vItens.Next())
    expected.emplace_back(material.AsInteger(), qtd.AsFloat());
  std::sort(expected.begin(), expected.end());
  return ConverteSaida(&expected);
}

bool TContrT19_SAID::ConverteSaida(const std::vector<std::pair<int, double>>* expected) {
  return RunDocumentWrite(
      MSG_MENSAGEM, MSG_FOCO, "Conversão realizada com sucesso.",
      "Ocorreu um erro na conversão da requisição.\rMensagem de erro original: ", [&] {
        const TModelT19_SAID& model = OBJ_MODEL;
        RequireStoredKind(false);
        if (expected != nullptr && IssueStoredItems(Statements_, model.T19_NUMSAIDA) != *expected)
          throw EDocumentChanged();
        // Requiring T19_Saida = False makes a second conversion match no row, so the stock is not
        // lowered twice. T19_DataRequis is left alone because DesfazConversao later recognises a
        // converted issue by it.
        qorvan::TQORVANQuery& query = Statements_.Query(
            DM().Query1(),
            {"Update T19_SAI1 ", "Set   ", "T19_Saida       = True , T19_Data    = :p00, ",
             "T19_NumCC       = :p01 , T19_NF      = :p02, ", "T19_Obs1        = :p03 , T19_Obs2    = :p04  ",
             "Where ", "T19_NumSaida    = :p05 ", "and T19_Exclusao is null ", "and T19_Saida   = False "});
        Param(query, 0).SetAsDate(platform::ToDateTime(model.T19_DATA));
        Param(query, 1).SetAsInteger(model.T19_NUMCC);
        Param(query, 2).SetAsString(model.T19_NF.toStdString());
        Param(query, 3).SetAsString(model.T19_OBS1.toStdString());
        Param(query, 4).SetAsString(model.T19_OBS2.toStdString());
        Param(query, 5).SetAsInteger(model.T19_NUMSAIDA);
        query.ExecSQL();
        RequireOneRow(query);
        // The stored items, as they stand in this transaction: a copy the form loaded
        // could be stale or cut short.
        PostStoredItems(-1);
      });
}

bool TContrT19_SAID::DesfazConversao() {
  return RunDocumentWrite(
      MSG_MENSAGEM, MSG_FOCO, "Conversão desfeita com sucesso.",
      "Ocorreu um erro ao desfazer a conversão da requisição.\rMensagem de erro original: ", [&] {
        // The second argument also demands a requisition date. Gravar nulls that date when it
        // changes an issue, so an issue edited after its conversion can no longer be undone.
        RequireStoredKind(true, true);
        qorvan::TQORVANQuery& query =
            Statements_.Query(DM().Query1(), {"Update T19_SAI1 ", "Set   ", "T19_Saida      = False",
                                              "Where ", "T19_NumSaida   = :p00 ", "and T19_Exclusao is null ",
                                              "and T19_Saida  = True ", "and T19_DataRequis is not null "});
        Param(query, 0).SetAsInteger(OBJ_MODEL.T19_NUMSAIDA);
        query.ExecSQL();
        RequireOneRow(query);
        // The items are the ones Converte posted with -1; posting them with +1 cancels that
        // movement.
        AumentaSaldo();
      });
}

void TContrT19_SAID::GravaSaidaMaster() {
  const TModelT19_SAID& model = OBJ_MODEL;
  // Values are bound by position, so the column list, the placeholders and the indexes below must
  // change together.
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(),
      {"Insert into T19_SAI1 ", "( T19_NumCC       , T19_Data  , T19_Obs1,  ",
       "  T19_NumFunc     , T19_NF    , T19_Obs2,  ", "  T19_DataRequis  , T19_Saida )            ",
       "Values ", "( :p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7 ) "});
  Param(query, 0).SetAsInteger(model.T19_NUMCC);
  BindIssueKindColumns(query, model, 1, 4, 6);
  Param(query, 2).SetAsString(model.T19_OBS1.toStdString());
  Param(query, 3).SetAsInteger(model.T19_NUMFUNC);
  Param(query, 5).SetAsString(model.T19_OBS2.toStdString());
  Param(query, 7).SetAsBoolean(model.T19_SAIDA);
  query.ExecSQL();
  // Read right after the insert and before any item is written, since GravaSaidaDetalhe links its
  // rows through this number.
  OBJ_MODEL.T19_NUMSAIDA = ReadLastNumber(Statements_, DM().Query1(), "T19_SAI1");
}

void TContrT19_SAID::GravaSaidaDetalhe(platform::TDataSet& vMemTable) {
  // The fields are looked up once and follow the table's current row as the loop advances.
  platform::TField& material = vMemTable.FieldByName(kMemNumMaterial);
  platform::TField& qtd = vMemTable.FieldByName(kMemQtd);
  platform::TField& valor = vMemTable.FieldByName(kMemValor);
  platform::TField& total = vMemTable.FieldByName(kMemTotal);
  platform::TField& numKit = vMemTable.FieldByName(kMemNumKit);
  platform::TField& qtdKit = vMemTable.FieldByName(kMemQtdKit);
  // An empty list writes no items and moves no stock, leaving a document with a header alone.
  for (vMemTable.First(); !vMemTable.Eof(); vMemTable.Next()) {
    qorvan::TQORVANQuery& query = Statements_.Query(
        DM().Query1(), {"Insert into T20_SAI2 ", "( T20_NumSaida , T20_NumMaterial , T20_Qtd      , ",
                        "  T20_Valor    , T20_Total       , T20_NumKit   , ", "  T20_QtdKit ) ", "Values ",
                        "( :p00 , :p01 , :p02 , :p03 , :p04 , :p05 , :p06) "});
    Param(query, 0).SetAsInteger(OBJ_MODEL.T19_NUMSAIDA);
    Param(query, 1).SetAsInteger(material.AsInteger());
    Param(query, 2).SetAsFloat(qtd.AsFloat());
    Param(query, 3).SetAsFloat(valor.AsFloat());
    Param(query, 4).SetAsFloat(total.AsFloat());
    Param(query, 5).SetAsInteger(numKit.AsInteger());
    Param(query, 6).SetAsInteger(qtdKit.AsInteger());
    query.ExecSQL();
    // Lowers the balance by the same quantity the row just stored, so a later give-back from
    // T20_SAI2 matches it. Two rows of one material with 3 and 2 lower it by 5 in total.
    if (OBJ_MODEL.T19_SAIDA)
      AtualizaSaldo(material.AsInteger(), qtd.AsFloat());
  }
}

void TContrT19_SAID::AtualizaSaldo(int vNumMaterial, double vQtd) {
  ChangeBalance(Statements_, DM().Query1(), -1, vNumMaterial, vQtd);
}

void TContrT19_SAID::ExcluiSaida(bool issue) {
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(), {"Update T19_SAI1 ", "Set   ", "T19_Exclusao = :p00 ", "Where ", "T19_NumSaida = :p01 ",
                      "and T19_Exclusao is null ", "and T19_Saida  = :p02 "});
  // Any date here takes the document out of the "T19_Exclusao is null" tests, which also frees its
  // note number for another document in NoteTaken.
  Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate()));
  Param(query, 1).SetAsInteger(OBJ_MODEL.T19_NUMSAIDA);
  Param(query, 2).SetAsBoolean(issue);
  query.ExecSQL();
  RequireOneRow(query);
}

void TContrT19_SAID::AumentaSaldo() {
  PostStoredItems(+1);
}

void TContrT19_SAID::PostStoredItems(int sign) {
  qorvan::TQORVANQuery& items =
      Statements_.Query(DM().Query1(), {"Select * From T20_SAI2 ", "Where ", "T20_NumSaida = :p00  "});
  Param(items, 0).SetAsInteger(OBJ_MODEL.T19_NUMSAIDA);
  items.Open();
  // The item query is still open while the balances change, so ChangeBalance gets Query2 as its
  // role and not the Query1 of this walk. With sign -1, stored quantities 3 and 2 lower their
  // materials by 3 and 2; with +1 they raise them.
  for (items.First(); !items.Eof(); items.Next())
    ChangeBalance(Statements_, DM().Query2(), sign, items.FieldByName("T20_NumMaterial").AsInteger(),
                  items.FieldByName("T20_Qtd").AsFloat());
  items.Close();
}

void TContrT19_SAID::RequireStoredKind(bool issue, bool converted) {
  qorvan::TQORVANQuery& query =
      Statements_.Query(DM().Query1(), {"Select T19_Saida, T19_DataRequis ", "From T19_SAI1 ", "Where ",
                                        "T19_NumSaida = :p00 and ", "T19_Exclusao is null "});
  Param(query, 0).SetAsInteger(OBJ_MODEL.T19_NUMSAIDA);
  query.Open();
  // Eof is tested first because without a row there are no fields to read. A missing, deleted or
  // other-kind document ends in the same exception, and so in the same message.
  if (query.Eof() || query.FieldByName("T19_Saida").AsBoolean() != issue ||
      (converted && query.FieldByName("T19_DataRequis").IsNull()))
    throw EDocumentChanged();
  query.Close();
}

// Called before the header is written. T19_NUMSAIDA suits both kinds of save: 0 on an insert
// excludes no document, and a change leaves out its own row. Throwing, rather than returning
// false, is what makes RunDocumentWrite roll back and pass kFocoNF on to the form.
void TContrT19_SAID::RequireFreeNumber() {
  const TModelT19_SAID& model = OBJ_MODEL;
  // Only an issue stores its number; a requisition writes none.
  if (model.T19_SAIDA && !TrimControl(model.T19_NF).isEmpty() &&
      NoteTaken(Statements_, model.T19_NF, model.T19_NUMSAIDA))
    throw EWriteRefused(QString::fromUtf8(kNotaDuplicada), kFocoNF);
}

} // namespace quendor
