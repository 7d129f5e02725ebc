/*
 * Saves, changes, deletes and returns loans, each as a chain of small steps run inside
 * RunDocumentWrite. The steps report trouble by throwing, so a later step can rely on the earlier
 * ones having worked. OBJ_MODEL carries the loan number between them: zero asks for an insert,
 * which fills the number in before the item rows use it. Stock moves through ChangeBalance, with
 * -1 for lending and +1 for giving back. The order matters, since balances are credited from
 * stored rows that a later step may delete.
 */
#include "app/movements/loan_controller.h"
#include "app/core/register_write.h"

#include "app/core/data_module.h"
#include "app/core/prepared_statements.h"
#include "app/core/scratch_query.h"
#include "app/movements/document_write.h"
#include "app/movements/item_list.h"
#include "app/movements/stock_balance.h"
#include "platform/ui/date_convert.h"

namespace quendor {

namespace {

// The stored row a list row stands for; 0 for a row not stored yet (or a list without the field).
int Sequencial(platform::TDataSet& list) {
  platform::TField* field = list.FindField(kMemSequencial);
  return field == nullptr ? 0 : field->AsInteger();
}

// This reads the date in the list, not the stored one. A row just dated in the form counts as
// returned here while its stored row is still out, which is why the writes test T22_Devolucao
// again in the database.
bool IsOut(platform::TDataSet& list) {
  return list.FieldByName(kMemDevolucao).IsNull();
}

} // namespace

// The header path stops at its first failure and touches MSG_MENSAGEM and MSG_FOCO only then, so
// after a success they may still hold older values.
bool TContrT21_EMPR::Validar(const QString& vOperacao) {
  const TModelT21_EMPR& model = OBJ_MODEL;
  auto refuse = [this](const QString& message, int focus) {
    MSG_MENSAGEM = message;
    MSG_FOCO = focus;
    return false;
  };
  if (vOperacao == kDetalhe)
    return CheckItemEntry(model.T22_NUMMATERIAL, model.T22_QTD, std::nullopt, MSG_MENSAGEM, MSG_FOCO);
  QString dateMessage;
  if (!CheckDocumentDate(model.T21_DATA, dateMessage))
    return refuse(dateMessage, kFocoData);
  if (model.T21_NUMFUNC == 0)
    return refuse(QString::fromUtf8("O funcionário precisa ser informado."), kFocoFuncionario);
  return true;
}

bool TContrT21_EMPR::Gravar(platform::TDataSet& vMemTable) {
  // Taken before the write, because GravaEmprestimoMaster sets the number and an insert would then
  // look like a change.
  const bool change = OBJ_MODEL.T21_NUMEMPREST != 0;
  const bool saved =
      RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Gravação realizada com sucesso.", kErroGravacao, [&] {
        // The header update comes first and stops the change if the loan is no longer live. The
        // credit must precede the delete, because AumentaSaldo reads the rows that the delete
        // removes. With 5 stored as out and 3 in the list, the balance rises by 5 and then falls
        // by 3, a net gain of 2.
        if (change) {
          AlteraEmprestimoMaster();
          ConfereItensFora(vMemTable);
          AumentaSaldo();
          qorvan::TQORVANQuery& query = Statements_.Query(
              DM().Query1(), {"Delete From T22_EMP2 Where T22_NumEmprest = :p00 and T22_Devolucao is Null"});
          Param(query, 0).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
          query.ExecSQL();
        } else {
          GravaEmprestimoMaster();
        }
        GravaEmprestimoDetalhe(vMemTable);
      });
  // The number read back belongs to a rolled-back insert: a retry must insert again.
  if (!saved && !change)
    OBJ_MODEL.T21_NUMEMPREST = 0;
  return saved;
}

void TContrT21_EMPR::GravaEmprestimoMaster() {
  const TModelT21_EMPR& model = OBJ_MODEL;
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(),
      {"Insert into T21_EMP1 ( T21_NumFunc , T21_Data , T21_Obs1 , T21_Obs2 ) Values ( :p0, :p1, "
       ":p2, :p3 )"});
  Param(query, 0).SetAsInteger(model.T21_NUMFUNC);
  Param(query, 1).SetAsDate(platform::ToDateTime(model.T21_DATA));
  Param(query, 2).SetAsString(model.T21_OBS1.toStdString());
  Param(query, 3).SetAsString(model.T21_OBS2.toStdString());
  query.ExecSQL();
  // The number can be read only after the insert has run, and GravaEmprestimoDetalhe needs it for
  // T22_NumEmprest.
  OBJ_MODEL.T21_NUMEMPREST = ReadLastNumber(Statements_, DM().Query1(), "T21_EMP1");
}

void TContrT21_EMPR::AlteraEmprestimoMaster() {
  const TModelT21_EMPR& model = OBJ_MODEL;
  // A loan deleted meanwhile by another workstation is not brought back to life.
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(),
      {"Update T21_EMP1 Set T21_NumFunc = :p00 , T21_Data = :p01, T21_Obs1 = :p02 , T21_Obs2 = "
       ":p03 Where T21_NumEmprest = :p04",
       "and T21_Exclusao is Null"});
  Param(query, 0).SetAsInteger(model.T21_NUMFUNC);
  Param(query, 1).SetAsDate(platform::ToDateTime(model.T21_DATA));
  Param(query, 2).SetAsString(model.T21_OBS1.toStdString());
  Param(query, 3).SetAsString(model.T21_OBS2.toStdString());
  Param(query, 4).SetAsInteger(model.T21_NUMEMPREST);
  query.ExecSQL();
  // No row changed means the loan is gone or marked deleted; stopping here comes before any
  // balance has moved.
  RequireOneRow(query);
}

void TContrT21_EMPR::ConfereItensFora(platform::TDataSet& vMemTable) {
  // The change gives back and lends again the rows the form showed as out. One of them returned (or
  // rewritten) meanwhile by another workstation would be lent a second time: refuse instead.
  for (vMemTable.First(); !vMemTable.Eof(); vMemTable.Next()) {
    // A new row has no stored row to compare with, and a returned one will not be rewritten. A
    // stored row the user took off the list is not looked at here; the later steps credit and
    // delete it.
    const int sequencial = Sequencial(vMemTable);
    if (sequencial == 0 || !IsOut(vMemTable))
      continue;
    qorvan::TQORVANQuery& query = Statements_.Query(
        DM().Query1(),
        {"Select T22_SEQUENCIAL From T22_EMP2 Where T22_SEQUENCIAL = :p00 and T22_NumEmprest = "
         ":p01 and T22_Devolucao is Null"});
    Param(query, 0).SetAsInteger(sequencial);
    Param(query, 1).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
    query.Open();
    // Eof is read while the result is open; the query is then closed so that the next pass can run
    // it again.
    const bool out = !query.Eof();
    query.Close();
    if (!out)
      throw EDocumentChanged();
  }
}

// Inserts a stored row for each list row still out and lowers the balance by the same quantity.
// The new keys are not written back to the list, so after a change it must be loaded again before
// it is used for another write.
void TContrT21_EMPR::GravaEmprestimoDetalhe(platform::TDataSet& vMemTable) {
  for (vMemTable.First(); !vMemTable.Eof(); vMemTable.Next()) {
    // Returned rows stay in the table as they are.
    if (!IsOut(vMemTable))
      continue;
    const int material = vMemTable.FieldByName(kMemNumMaterial).AsInteger();
    const double qtd = vMemTable.FieldByName(kMemQtd).AsFloat();
    qorvan::TQORVANQuery& query = Statements_.Query(
        DM().Query1(), {"Insert into T22_EMP2 ( T22_NumEmprest , T22_NumMaterial , T22_Qtd , T22_NumKit , "
                        "T22_QtdKit ) Values ( :p00 , :p01 , :p02 , :p03 , :p04)"});
    Param(query, 0).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
    Param(query, 1).SetAsInteger(material);
    Param(query, 2).SetAsFloat(qtd);
    Param(query, 3).SetAsInteger(vMemTable.FieldByName(kMemNumKit).AsInteger());
    Param(query, 4).SetAsInteger(vMemTable.FieldByName(kMemQtdKit).AsInteger());
    query.ExecSQL();
    // Posted per row, not per material: two kits holding 4 and 6 of one material lower its balance
    // by 10 in two steps.
    AtualizaSaldo(material, qtd);
  }
}

// The direction is passed apart from the quantity, so vQtd is given as a positive number: 3 lowers
// the balance by 3.
void TContrT21_EMPR::AtualizaSaldo(int vNumMaterial, double vQtd) {
  ChangeBalance(Statements_, DM().Query1(), -1, vNumMaterial, vQtd);
}

// Credits the stored quantities, not those of the form's list, so edits made in the form do not
// alter what is given back.
void TContrT21_EMPR::AumentaSaldo() {
  // The rows still out as they stand inside the transaction, walked by Query1's statement
  // while Query2's posts.
  qorvan::TQORVANQuery& items = Statements_.Query(
      DM().Query1(), {"Select * From T22_EMP2 Where T22_NumEmprest = :p00 and T22_Devolucao is Null"});
  Param(items, 0).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
  items.Open();
  for (items.First(); !items.Eof(); items.Next())
    ChangeBalance(Statements_, DM().Query2(), +1, items.FieldByName("T22_NumMaterial").AsInteger(),
                  items.FieldByName("T22_Qtd").AsFloat());
  items.Close();
}

void TContrT21_EMPR::ExcluiEmprestimo() {
  qorvan::TQORVANQuery& query =
      Statements_.Query(DM().Query1(), {"Update T21_EMP1 Set T21_Exclusao = :p00 Where T21_NumEmprest = :p01",
                                        "and T21_Exclusao is Null"});
  // The date comes from the clock of the machine running the program, not from the database.
  Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate()));
  Param(query, 1).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
  query.ExecSQL();
  // A loan already marked deleted matches no row and stops here, before Excluir reaches the
  // credit.
  RequireOneRow(query);
}

bool TContrT21_EMPR::Excluir() {
  return RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Exclusão realizada com sucesso.", kErroExclusao, [&] {
    // Marking must come before crediting. The item rows keep their empty return date after a
    // deletion, so AumentaSaldo would find them again on a second run; the check in
    // ExcluiEmprestimo is what keeps the stock from being credited twice.
    ExcluiEmprestimo();
    AumentaSaldo();
  });
}

bool TContrT21_EMPR::Devolver(platform::TDataSet& vMemTable) {
  return RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Gravação realizada com sucesso.", kErroGravacao, [&] {
    qorvan::TQORVANQuery& query = Statements_.Query(
        DM().Query1(), {"Update T21_EMP1 Set T21_Obs1 = :p00 , T21_Obs2 = :p01 Where T21_NumEmprest = :p02",
                        "and T21_Exclusao is Null"});
    Param(query, 0).SetAsString(OBJ_MODEL.T21_OBS1.toStdString());
    Param(query, 1).SetAsString(OBJ_MODEL.T21_OBS2.toStdString());
    Param(query, 2).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
    query.ExecSQL();
    RequireOneRow(query);
    // Each dated row is taken as a new return, so the list should hold just the rows that were out
    // when it was loaded; one returned earlier makes DevolveItem throw. With no dated row, only
    // the observations are saved.
    for (vMemTable.First(); !vMemTable.Eof(); vMemTable.Next()) {
      if (!IsOut(vMemTable))
        DevolveItem(Sequencial(vMemTable), vMemTable.FieldByName(kMemDevolucao).AsDateTime());
    }
  });
}

void TContrT21_EMPR::DevolveItem(int vSequencial, qorvan::TDateTime vDevolucao) {
  // The row is named by its key, so a material lent in several rows (kits) has exactly the returned
  // rows dated and credited, each once: the quantity credited is the stored row's.
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(), {"Select T22_NumMaterial, T22_Qtd From T22_EMP2 Where T22_SEQUENCIAL = :p00 and "
                      "T22_NumEmprest = :p01 and T22_Devolucao is Null"});
  Param(query, 0).SetAsInteger(vSequencial);
  Param(query, 1).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
  query.Open();
  if (query.Eof())
    throw EDocumentChanged();
  // Both values are copied out before the result is closed, since the credit at the end needs
  // them. The stored row returns whole: with 10 lent, 10 go back, whatever quantity the list
  // shows.
  const int material = query.FieldByName("T22_NumMaterial").AsInteger();
  const double qtd = query.FieldByName("T22_Qtd").AsFloat();
  query.Close();

  qorvan::TQORVANQuery& update = Statements_.Query(
      DM().Query1(),
      {"Update T22_EMP2 Set T22_Devolucao = :p00 Where T22_SEQUENCIAL = :p01 and T22_NumEmprest = "
       ":p02 and T22_Devolucao is Null"});
  Param(update, 0).SetAsDateTime(vDevolucao);
  Param(update, 1).SetAsInteger(vSequencial);
  Param(update, 2).SetAsInteger(OBJ_MODEL.T21_NUMEMPREST);
  update.ExecSQL();
  // The update repeats the test for an empty return date. If the row was dated since the select,
  // no row changes and the return stops before the credit below.
  RequireOneRow(update);
  ChangeBalance(Statements_, DM().Query1(), +1, material, qtd);
}

} // namespace quendor
