/*
 * Checks and writes purchase orders and goods receipts, which share one header table and are told
 * apart by the T17_Entrada flag. Validar fills the message and focus before a write; the public
 * writes then run their private steps inside RunDocumentWrite, so a step stops the write by
 * throwing. Writes to an existing document begin with a header update whose conditions name the
 * expected state, and RequireOneRow ends the write before any stock moves if no row matched. Stock
 * follows the items: PostaItensGravados posts those already in the table, GravaEntradaDetalhe
 * those it inserts. OBJ_MODEL carries the document's number and kind between the steps.
 */
#include "app/movements/receipt_controller.h"
#include "app/core/register_write.h"

#include "app/core/data_module.h"
#include "app/core/prepared_statements.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/movements/document_write.h"
#include "app/movements/item_list.h"
#include "app/movements/stock_balance.h"
#include "platform/ui/date_convert.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quendor {

namespace {

// Shared by Validar and by the repeated test in Gravar, so the user reads the same refusal
// whichever of them finds the note.
const char* const kNotaUsada = "A nota de saída informada já foi cadastrada para este fornecedor.";
const char* const kErroConversao = "Ocorreu um erro na conversão do pedido.\rMensagem de erro original: ";
const char* const kErroDesfazer =
    "Ocorreu um erro ao desfazer a conversão do pedido.\rMensagem de erro original: ";

qorvan::TDateTime Date(const QDate& value) {
  return platform::ToDateTime(value);
}

// The order date kept as text by the order forms (dd/mm/yyyy); a text that is no date fails the write.
qorvan::TDateTime OrderDate(const QString& text) {
  // The format is day first and must match in full: "05/03/2024" is 5 March, while "31/02/2024" or
  // an empty text gives an invalid date and throws, which undoes the header write it was meant
  // for.
  const QDate date = QDate::fromString(text.trimmed(), "dd/MM/yyyy");
  if (!date.isValid())
    throw std::runtime_error("'" + text.toStdString() + "' não é uma data válida.");
  return Date(date);
}

// A date parameter holding null.
void SetNullDate(qorvan::TQORVANParam& param) {
  param.SetDataType(platform::ftDate);
}

// The header columns whose value depends on the kind, at their parameter positions: a receipt writes
// its date and note number and no order date; an order no date, an empty (null) note and its order
// date.
void BindReceiptKindColumns(qorvan::TQORVANQuery& query, const TModelT17_ENTR& model, int date, int nf,
                            int orderDate) {
  // The positions come from the caller because the insert and the update number these columns
  // differently; a wrong position would bind a value to another column without any error here.
  if (model.T17_ENTRADA) {
    Param(query, date).SetAsDate(Date(model.T17_DATA));
    Param(query, nf).SetAsString(model.T17_NF.toStdString());
    SetNullDate(Param(query, orderDate));
  } else {
    SetNullDate(Param(query, date));
    Param(query, nf).SetAsString("");
    Param(query, orderDate).SetAsDate(OrderDate(model.T17_DATAPEDIDO));
  }
}

} // namespace

bool TContrT17_ENTR::Validar(const QString& vOperacao) {
  const TModelT17_ENTR& model = OBJ_MODEL;
  // Sets message and focus together and returns false, so a failing check can end Validar in one
  // statement.
  auto refuse = [this](const char* message, int focus) {
    MSG_MENSAGEM = QString::fromUtf8(message);
    MSG_FOCO = focus;
    return false;
  };
  // The item check returns on its own, so items can be added to the list while the header is still
  // incomplete.
  if (vOperacao == kDetalhe)
    return CheckItemEntry(model.T18_NUMMATERIAL, model.T18_QTD, model.T18_VALOR, MSG_MENSAGEM, MSG_FOCO);
  QString dateMessage;
  if (!CheckDocumentDate(model.T17_DATA, dateMessage)) {
    MSG_MENSAGEM = dateMessage;
    MSG_FOCO = kFocoData;
    return false;
  }
  // Tested before the note, because the note is looked up together with the supplier's number.
  if (model.T17_NUMFORNEC == 0)
    return refuse("O fornecedor precisa ser informado.", kFocoFornecedor);
  if (NotaJaCadastrada(vOperacao == kAlteracao))
    return refuse(kNotaUsada, kFocoNota);
  return true;
}

bool TContrT17_ENTR::NotaJaCadastrada(bool change) {
  const TModelT17_ENTR& model = OBJ_MODEL;
  // A blank note is not looked up, so any number of documents of one supplier may go without one.
  // Orders, whose forms leave the note blank, pass here too.
  if (TrimControl(model.T17_NF).isEmpty())
    return false;
  std::vector<std::string> lines{"Select T17_Data ",
                                 "From T17_ENT1 ",
                                 "Where ",
                                 "T17_Exclusao is null  and ",
                                 "T17_NF         = :p00 and ",
                                 "T17_NumFornec  = :p01     "};
  // Without this condition a changed document would find its own row and be refused. The parameter
  // :p02 exists only in this longer text, so the same flag guards its binding below.
  if (change)
    lines.emplace_back("and T17_NumEntrada <> :p02 ");
  qorvan::TQORVANQuery& query = Statements_.Query(DM().Query1(), lines);
  Param(query, 0).SetAsString(model.T17_NF.toStdString());
  Param(query, 1).SetAsInteger(model.T17_NUMFORNEC);
  if (change)
    Param(query, 2).SetAsInteger(model.T17_NUMENTRADA);
  query.Open();
  // One row is enough to answer; its contents are not read.
  const bool used = !query.Eof();
  query.Close();
  return used;
}

bool TContrT17_ENTR::Gravar(platform::TDataSet& vMemTable, bool vAlteraCusto) {
  // Fixed before the write, because GravaEntradaMaster puts the new number into the model. Testing
  // the model afterwards would take a failed insert for a change and leave the rolled-back number
  // in place.
  const bool change = OBJ_MODEL.T17_NUMENTRADA != 0;
  const bool saved =
      RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Gravação realizada com sucesso.", kErroGravacao, [&] {
        // Validar's note test ran before the transaction and under no lock: another workstation may have
        // used the note since.
        if (NotaJaCadastrada(change))
          throw EWriteRefused(QString::fromUtf8(kNotaUsada), kFocoNota);
        // The order of steps matters. The header update comes first, as it proves the document is
        // still live and of this kind; the old quantities leave stock next, while their rows can
        // still be read; then the rows are deleted. For a receipt whose item goes from 10 to 7,
        // the balance moves by -10 here and by +7 in GravaEntradaDetalhe, so by -3 in total.
        if (change) {
          AlteraEntradaMaster();
          if (OBJ_MODEL.T17_ENTRADA)
            PostaItensGravados(-1, false);
          qorvan::TQORVANQuery& query = Statements_.Query(
              DM().Query1(), {"Delete From T18_ENT2  ", "Where ", "T18_NumEntrada = :p00 "});
          Param(query, 0).SetAsInteger(OBJ_MODEL.T17_NUMENTRADA);
          query.ExecSQL();
        } else {
          GravaEntradaMaster();
        }
        // Runs for a new and a changed document alike; by now OBJ_MODEL holds the number that the
        // item rows need.
        GravaEntradaDetalhe(vMemTable, vAlteraCusto);
      });
  // The number read back belongs to a rolled-back insert: a retry must insert again.
  if (!saved && !change)
    OBJ_MODEL.T17_NUMENTRADA = 0;
  return saved;
}

void TContrT17_ENTR::GravaEntradaMaster() {
  const TModelT17_ENTR& model = OBJ_MODEL;
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(), {"Insert into T17_ENT1 ", "( T17_NumFornec , T17_Data  , T17_Obs1, ",
                      "  T17_DataPedido, T17_NF    , T17_Obs2, ", "  T17_Entrada   )                       ",
                      "Values ", "( :p0, :p1, :p2, :p3, :p4, :p5, :p6 )   "});
  Param(query, 0).SetAsInteger(model.T17_NUMFORNEC);
  Param(query, 2).SetAsString(model.T17_OBS1.toStdString());
  Param(query, 5).SetAsString(model.T17_OBS2.toStdString());
  Param(query, 6).SetAsBoolean(model.T17_ENTRADA);
  // In this insert the date is :p1, the note :p4 and the order date :p3, hence 1, 4, 3.
  BindReceiptKindColumns(query, model, 1, 4, 3);
  query.ExecSQL();
  // Read inside the same transaction as the insert. The item rows take this number, and it stays
  // in the model for the caller after a successful save.
  OBJ_MODEL.T17_NUMENTRADA = ReadLastNumber(Statements_, DM().Query1(), "T17_ENT1");
}

void TContrT17_ENTR::AlteraEntradaMaster() {
  const TModelT17_ENTR& model = OBJ_MODEL;
  // Only a live document of the kind the form loaded is changed: a receipt converted, undone or
  // deleted meanwhile by another workstation is not rewritten under the old kind.
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(),
      {"Update T17_ENT1 ", "Set   ", "T17_NumFornec  = :p00 , T17_Data = :p01, ",
       "T17_NF         = :p02 , T17_Obs1 = :p03, ", "T17_DataPedido = :p04 , T17_Obs2 = :p05  ", "Where ",
       "T17_NumEntrada = :p06 ", "and T17_Exclusao is Null ", "and T17_Entrada  = :p07 "});
  Param(query, 0).SetAsInteger(model.T17_NUMFORNEC);
  Param(query, 3).SetAsString(model.T17_OBS1.toStdString());
  Param(query, 5).SetAsString(model.T17_OBS2.toStdString());
  Param(query, 6).SetAsInteger(model.T17_NUMENTRADA);
  // The kind is a condition here, not a new value: a receipt turned back into an order meanwhile
  // has False stored, matches no row and is refused by RequireOneRow.
  Param(query, 7).SetAsBoolean(model.T17_ENTRADA);
  // The update has its own numbering: date :p01, note :p02, order date :p04.
  BindReceiptKindColumns(query, model, 1, 2, 4);
  query.ExecSQL();
  RequireOneRow(query);
}

void TContrT17_ENTR::GravaEntradaDetalhe(platform::TDataSet& vMemTable, bool vAlteraCusto) {
  // Moves the caller's own list, which is left at its end. An empty list inserts nothing, so the
  // forms refuse it beforehand.
  for (vMemTable.First(); !vMemTable.Eof(); vMemTable.Next()) {
    const int material = vMemTable.FieldByName(kMemNumMaterial).AsInteger();
    const double qtd = vMemTable.FieldByName(kMemQtd).AsFloat();
    const double valor = vMemTable.FieldByName(kMemValor).AsFloat();
    qorvan::TQORVANQuery& query = Statements_.Query(
        DM().Query1(),
        {"Insert into T18_ENT2 ", "( T18_NumEntrada , T18_NumMaterial , T18_Qtd, ",
         "  T18_Valor      , T18_Total       ) ", "Values ", "( :p00 , :p01 , :p02 , :p03 , :p04 ) "});
    Param(query, 0).SetAsInteger(OBJ_MODEL.T17_NUMENTRADA);
    Param(query, 1).SetAsInteger(material);
    Param(query, 2).SetAsFloat(qtd);
    Param(query, 3).SetAsFloat(valor);
    // The total is stored as the list holds it; it is not worked out again from quantity and
    // value.
    Param(query, 4).SetAsFloat(vMemTable.FieldByName(kMemTotal).AsFloat());
    query.ExecSQL();
    // An order's items are stored without touching stock. For a receipt the unit value is passed
    // on as the new cost only when asked; otherwise nullopt goes in its place.
    if (OBJ_MODEL.T17_ENTRADA)
      ChangeBalance(Statements_, DM().Query1(), +1, material, qtd,
                    vAlteraCusto ? std::optional<double>(valor) : std::nullopt);
  }
}

void TContrT17_ENTR::PostaItensGravados(int sign, bool vAlteraCusto) {
  // The stored items as they stand inside the transaction, walked by Query1's statement while
  // Query2's posts.
  qorvan::TQORVANQuery& items =
      Statements_.Query(DM().Query1(), {"Select * From T18_ENT2 ", "Where ", "T18_NumEntrada = :p00  "});
  Param(items, 0).SetAsInteger(OBJ_MODEL.T17_NUMENTRADA);
  items.Open();
  for (items.First(); !items.Eof(); items.Next()) {
    const double valor = items.FieldByName("T18_Valor").AsFloat();
    // Query1 still has the item rows open, so the posting needs the other query. A quantity of 4
    // with sign -1 lowers the balance by 4.
    ChangeBalance(Statements_, DM().Query2(), sign, items.FieldByName("T18_NumMaterial").AsInteger(),
                  items.FieldByName("T18_Qtd").AsFloat(),
                  vAlteraCusto ? std::optional<double>(valor) : std::nullopt);
  }
  items.Close();
}

void TContrT17_ENTR::ExcluiEntrada() {
  qorvan::TQORVANQuery& query = Statements_.Query(
      DM().Query1(), {"Update T17_ENT1 ", "Set   ", "T17_Exclusao   = :p00 ", "Where ",
                      "T17_NumEntrada = :p01 ", "and T17_Exclusao is Null ", "and T17_Entrada  = :p02 "});
  // A date here takes the document out of the statements that ask for T17_Exclusao is null. The
  // note test is one of them, so the supplier's note number can be used again.
  Param(query, 0).SetAsDate(Date(QDate::currentDate()));
  Param(query, 1).SetAsInteger(OBJ_MODEL.T17_NUMENTRADA);
  Param(query, 2).SetAsBoolean(OBJ_MODEL.T17_ENTRADA);
  query.ExecSQL();
  RequireOneRow(query);
}

bool TContrT17_ENTR::Excluir() {
  return RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Exclusão realizada com sucesso.", kErroExclusao, [&] {
    // Comes before the postings: a second deletion of the same receipt matches no row and stops
    // here, so its quantities cannot leave stock twice.
    ExcluiEntrada();
    // The header matched the expected kind above, so this is the stored document's kind.
    if (OBJ_MODEL.T17_ENTRADA)
      PostaItensGravados(-1, false);
  });
}

bool TContrT17_ENTR::Converte(bool vAlteraCusto) {
  // The null pointer skips the comparison of items; whatever is stored gets posted.
  return ConverteEntrada(nullptr, vAlteraCusto);
}

bool TContrT17_ENTR::Converte(platform::TDataSet& vItens, bool vAlteraCusto) {
  // Taken before the transaction starts, in the same form as the stored rows are read later, so
  // the two can be compared directly.
  const TItemQuantities expected = ItemQuantities(vItens, "T18_NumMaterial", "T18_Qtd");
  return ConverteEntrada(&expected, vAlteraCusto);
}

bool TContrT17_ENTR::ConverteEntrada(const std::vector<std::pair<int, double>>* expected, bool vAlteraCusto) {
  const TModelT17_ENTR& model = OBJ_MODEL;
  return RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Conversão realizada com sucesso.", kErroConversao, [&] {
    // Order date and supplier are left out of the update on purpose of keeping them:
    // DesfazConversao later recognises a converted order by its order date. The False condition
    // stops a second conversion from posting the items again.
    qorvan::TQORVANQuery& query = Statements_.Query(
        DM().Query1(), {"Update T17_ENT1 ", "Set   ", "T17_Entrada    = True , T17_Data = :p00, ",
                        "T17_NF         = :p01 , T17_Obs1 = :p02, ", "T17_Obs2       = :p03  ", "Where ",
                        "T17_NumEntrada = :p04 ", "and T17_Exclusao is Null ", "and T17_Entrada  = False "});
    Param(query, 0).SetAsDate(Date(model.T17_DATA));
    Param(query, 1).SetAsString(model.T17_NF.toStdString());
    Param(query, 2).SetAsString(model.T17_OBS1.toStdString());
    Param(query, 3).SetAsString(model.T17_OBS2.toStdString());
    Param(query, 4).SetAsInteger(model.T17_NUMENTRADA);
    query.ExecSQL();
    RequireOneRow(query);
    if (expected != nullptr) {
      // The stored items as they stand inside the transaction.
      qorvan::TQORVANQuery& items =
          Statements_.Query(DM().Query1(), {"Select T18_NumMaterial, T18_Qtd From T18_ENT2 ", "Where ",
                                            "T18_NumEntrada = :p00  "});
      Param(items, 0).SetAsInteger(model.T17_NUMENTRADA);
      items.Open();
      // If the form showed 10 of material 3 and the table now holds 12, the lists differ and the
      // exception undoes the header update above.
      const bool same = ItemQuantities(items, "T18_NumMaterial", "T18_Qtd") == *expected;
      items.Close();
      if (!same)
        throw EDocumentChanged();
    }
    // Runs after the comparison, so stock and costs change only for the accepted list.
    PostaItensGravados(+1, vAlteraCusto);
  });
}

bool TContrT17_ENTR::DesfazConversao() {
  return RunDocumentWrite(MSG_MENSAGEM, MSG_FOCO, "Conversão desfeita com sucesso.", kErroDesfazer, [&] {
    // Only a receipt that came from an order (it keeps the order date; a change of the receipt clears
    // it) goes back to being one.
    qorvan::TQORVANQuery& query =
        Statements_.Query(DM().Query1(), {"Update T17_ENT1 ", "Set   ", "T17_Entrada    = False", "Where ",
                                          "T17_NumEntrada = :p00 ", "and T17_Exclusao is Null ",
                                          "and T17_Entrada  = True ", "and T17_DataPedido is not Null "});
    Param(query, 0).SetAsInteger(OBJ_MODEL.T17_NUMENTRADA);
    query.ExecSQL();
    RequireOneRow(query);
    // Reverses the quantities posted by the conversion: 10 added then are 10 taken out now. The
    // false leaves costs alone, as the earlier cost is not kept here to go back to.
    PostaItensGravados(-1, false);
  });
}

} // namespace quendor
