/*
 * Describes the printed purchase order and the goods receipt note, which read the same tables and
 * differ in one condition, a few fields and their texts. PurchaseNote puts the number criterion,
 * the statement, the layout and the hooks into one report description. The hooks run later against
 * the report form, where they read the loaded row and the criteria to finish the detail line and
 * the title.
 */
#include "app/movements/purchase_note.h"
#include "app/core/register_text.h"
#include "app/movements/note_fonts.h"

namespace quendor {

namespace {

std::vector<TSqlLine> Statement(TPurchaseNoteKind kind, const QString& field) {
  const bool order = kind == TPurchaseNoteKind::Order;
  std::vector<TSqlLine> lines{
      Line("Select T17.*, T18.*, T08_Fornecedor , T04_NumOriginal, T04_CodBarra, "),
      Line(order ? "       T04_NomeMaterial, T04_Unidade, T04_NumMaterial                "
                 : "       T04_NomeMaterial, T04_Unidade"),
      Line("  From T17_ENT1 T17, T18_ENT2 T18, T04_MATE T04, T08_FORN T08 "), Line("Where ")};
  // T17_Entrada separates the two notes: an order is printed while it is not True, a receipt once
  // it is. A number of the other kind therefore gives no row.
  const char* const orderLines[] = {
      "T17_Exclusao     is Null            and ", "T17_Entrada      <> True            and ",
      "T17_NumEntrada   =  T18_NumEntrada  and ", "T17_NumFornec    =  T08_NumFornec   and ",
      "T18_NumMaterial  =  T04_NumMaterial and ", "T17_NumEntrada   = :P0    "};
  const char* const receiptLines[] = {
      "T17_Exclusao   is Null            and ", "T17_Entrada     = True            and ",
      "T17_NumEntrada  = T18_NumEntrada  and ", "T17_NumFornec   = T08_NumFornec   and ",
      "T18_NumMaterial = T04_NumMaterial and ", "T17_NumEntrada  = :P0     "};
  // Both arrays must keep the same number of lines. With equal lengths the conditional yields an
  // array the loop can walk; with different ones it would decay to a pointer and the loop would
  // not compile.
  for (const char* text : order ? orderLines : receiptLines)
    lines.push_back(Line(text));
  // The parameter is bound to the line just added, the one holding :P0, so this has to come before
  // the Order By line is pushed.
  lines.back().Bind("P0", field);
  lines.push_back(Line("Order By T04_NomeMaterial "));
  return lines;
}

TLayoutSpec PurchaseLayout(TPurchaseNoteKind kind) {
  const bool order = kind == TPurchaseNoteKind::Order;
  TLayoutSpec layout;
  layout.PageHeading = {
      Pt10(FieldAt(order ? "T17_DataPedido" : "T17_DATA", 164.3, 1.0, 21.7)).Bold(),
      Pt10(LabelAt("Fornecedor:", 1.1, 15.5, 24.0)).Bold(),
      Pt10(FieldAt("T08_FORNECEDOR", 25.9, 15.5, 160.0)).Bold(),
      Pt10(LabelAt(
          order ? "Nome do Material                      Número Unid.  Quantidade  Unitário           Total"
                : "Nome do Material / No. Fabricante     Número Unid.  Quantidade  Unitário           Total",
          0.3, 20.0, 186.0)),
      Pt10(LabelAt("------------------------------------- ------ ----- ------------ -------- ---------------",
                   0.3, 24.0, 186.0))};

  layout.Detail.Height = 4.5;
  layout.Detail.Elements = {
      FieldAt("T04_NOMEMATERIAL", 0, 0.3, 77.5),
      Pt10(FieldAt(order ? "T04_NUMMATERIAL" : "T18_NUMMATERIAL", 78.8, 0.3, 14.0)).Right(),
      Pt10(FieldAt("T04_UNIDADE", 95.3, 0.3, 10.5)),
      Pt10(FieldAt("T18_QTD", 106.4, 0.3, 26.7)).Right().Quantity(),
      Pt10(FieldAt("T18_VALOR", 133.4, 0.3, 19.1)).Right().Value(),
      Pt10(FieldAt("T18_TOTAL", 167.2, 0.3, 19.1)).Right().Value()};
  // The name given here is the one the detail hook looks up, and both are set up for the receipt
  // alone. Renaming one without the other breaks the look-up.
  if (!order)
    layout.Detail.Elements.push_back(FieldAt("T04_NUMORIGINAL", 0.3, 4.3, 77.2).Named("ppNumOriginal"));

  // The receipt needs the extra height for its second observation line, which starts at 10.5.
  layout.Summary.Height = order ? 11.0 : 15.0;
  // The sums end where their columns end: 106.1 + 27.0 and 106.4 + 26.7 both give 133.1, and 152.4
  // + 33.9 and 167.2 + 19.1 both give 186.3. The sum fields are wider than the item fields, so
  // they grow to the left.
  layout.Summary.Elements = {
      Pt10(LabelAt(order ? "Total do Pedido:" : "Total da Nota:", 70.6, 1.0, 33.9)).Right().Bold(),
      BoldUnderlined(Pt10(SumAt("T18_QTD", 106.1, 1.0, 27.0))).Quantity(),
      BoldUnderlined(Pt10(SumAt("T18_TOTAL", 152.4, 1.0, 33.9))).Value(),
      BoldItalic(Pt10(FieldAt("T17_OBS1", 0, 6.0, 186.0)))};
  if (!order)
    layout.Summary.Elements.push_back(BoldItalic(Pt10(FieldAt("T17_OBS2", 0, 10.5, 186.0))));
  return layout;
}

} // namespace

// Static objects keep the returned reference valid, and the field name in each is the key under
// which PurchaseNote later binds and reads the number.
const TNoteNumber& PurchaseNoteNumber(TPurchaseNoteKind kind) {
  static const TNoteNumber order{"frNumPedido", " No. Pedido ", "Consulta Pedidos [F3]",
                                 "O número do pedido deve ser informado."};
  static const TNoteNumber receipt{"frNumEntrada", " No. Entrada ", "Consulta Entradas [F3]",
                                   "O número da entrada deve ser informado."};
  return kind == TPurchaseNoteKind::Order ? order : receipt;
}

TReportDescription PurchaseNote(TPurchaseNoteKind kind) {
  const bool order = kind == TPurchaseNoteKind::Order;
  const QString field = PurchaseNoteNumber(kind).Field;
  TReportDescription report;
  report.Caption = order ? "Emissão do Pedido de Compra" : "Emissão da Nota de Entrada";
  AddNoteNumber(report, PurchaseNoteNumber(kind));
  report.Statement = Statement(kind, field);
  report.NotFound = order ? "Número do pedido de compra inexistente." : "Número da entrada inexistente.";
  report.Layout = PurchaseLayout(kind);
  // The receipt's line grows to hold the original number only when the material has one.
  if (!order)
    report.Hooks.Detail = [](TForm960& form) {
      const QString original =
          QString::fromStdString(form.ClientDS1().FieldByName("T04_NUMORIGINAL").AsString());
      // Visibility is assigned in both directions for each row, because the element is shared by
      // the rows: a material without an original number would otherwise leave it hidden for the
      // next one.
      form.ReportElement("ppNumOriginal")->Visible = !TrimControl(original).isEmpty();
    };
  // The flag and the field name are captured by value because the hook is called after
  // PurchaseNote has returned.
  report.Hooks.Title = [order, field](TForm960& form) {
    const QString padded = NoteNumberText(form.Criteria().Integer(field));
    if (order)
      return "Pedido de Compra " + padded;
    QString title = "Nota de Entrada: " + padded;
    // T17_NF belongs to the document, so the joined item rows carry the same value and whichever
    // row is current will do. A blank one leaves the title at the number; a value of 123 adds "
    // Doc. Compra: 123".
    const QString nf = QString::fromStdString(form.ClientDS1().FieldByName("T17_NF").AsString());
    if (!TrimControl(nf).isEmpty())
      title += "    Doc. Compra: " + nf;
    return title;
  };
  return report;
}

} // namespace quendor
