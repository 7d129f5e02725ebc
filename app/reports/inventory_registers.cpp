/*
 * Works out the stock on hand at a chosen day and lists it with its value, by material or by
 * location. The main statement adds up receipts, and the hooks then correct the client rows:
 * issues are subtracted, rows with nothing left are hidden, and the average cost is computed anew
 * if receipts exist after that day. The Check hook looks for such receipts and leaves the answer
 * in a TInventoryState shared with the Opened hook. The remaining hooks fit layout, captions and
 * title to the window's choices. The corrections must keep their order, as the later ones use the
 * net quantities.
 */
#include "app/reports/inventory_registers.h"

#include "app/core/data_module.h"
#include "app/reports/Prog960.h"
#include "platform/data/variant.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/wait_cursor.h"

#include <QMetaObject>
#include <memory>

namespace quendor {

namespace {

// What the kinds do not share: the optional filter, its statement lines and the texts.
struct TInventoryTexts {
  // Serves both as the name of the input field and as the condition under which the filter lines
  // enter a statement.
  QString Filter;                      // the criterion narrowing the list
  std::string MainFilter, IssueFilter; // its lines in the main and the issues' statement
  // Must be the parameter name written in MainFilter and IssueFilter, without the colon.
  std::string FilterParameter;
  // Also steers the criteria, the sort order, the client index and the column positions, not just
  // the filter.
  bool ByMaterial = true;
};

// A kind other than ByMaterial is treated as the list by location.
TInventoryTexts InventoryTextsOf(TInventoryKind kind) {
  if (kind == TInventoryKind::ByMaterial)
    return {"T09_NUMMATERIAL", "and T04_NumMaterial = :pNumMater  ", "and T04_NumMaterial = :pNumMater  ",
            "pNumMater", true};
  return {"T04_LOCAL", "and T04_Local = :P1     ", "and T04_Local = :P1               ", "P1", false};
}

// Set by the later receipts' test, read when the rows are ready.
struct TInventoryState {
  // Assigned anew by each check that gets past the day test, so the answer of an earlier preview
  // does not linger.
  bool LaterReceipts = false;
};

// Adds the line only when the filter field is filled in, and binds that field's value. The other
// two statements write their own filter line, because they name T18_NumMaterial and a parameter
// P1.
TSqlLine FilterLine(const TInventoryTexts& texts, std::string text) {
  return LineIf(texts.Filter, std::move(text)).Bind(texts.FilterParameter, texts.Filter);
}

// Looks for receipts strictly after the day: with 31 March chosen, a receipt of 31 March does not
// count and one of 1 April does. One row is enough for the caller. By location there is no filter,
// since T04_MATE, which holds the location, is not in the From; a later receipt of a material
// elsewhere then counts too.
std::vector<TSqlLine> LaterReceiptsStatement(const TInventoryTexts& texts) {
  std::vector<TSqlLine> lines = {Line("Select T18_NumMaterial    "),
                                 Line("  From T17_ENT1, T18_ENT2 "),
                                 Line("Where "),
                                 Line("T17_NumEntrada = T18_NumEntrada and "),
                                 Line("T17_Exclusao is Null and  "),
                                 Line("T17_Entrada   = True and  "),
                                 Line("T17_Data      > :P0       ").Bind("P0", "frData1")};
  if (texts.ByMaterial)
    lines.push_back(LineIf(texts.Filter, "and T18_NumMaterial = :P1 ").Bind("P1", texts.Filter));
  return lines;
}

// Gives one row per material with its receipts up to and including the day. At this point qQtd and
// both totals count receipts alone; SubtractIssues brings them down to the stock. The joins are
// inner, so a material without a receipt by that day has no row.
std::vector<TSqlLine> MainStatement(const TInventoryTexts& texts) {
  std::vector<TSqlLine> lines = {Line("Select T04_NumMaterial, T04_NomeMaterial , T04_Local     , "),
                                 Line("       T06_NomeGrupo  , T17_Data, T04_NCM, T04_CustoMedio, "),
                                 Line("       SUM(T18_Qtd) AS qQtd       , T04_Custo     , "),
                                 Line("       SUM(T18_Qtd * T04_CustoMedio) AS qTotal1   , "),
                                 Line("       SUM(T18_Qtd * T04_Custo     ) AS qTotal2     "),
                                 Line("From T17_ENT1, T18_ENT2, T04_MATE, T06_GRUP         "),
                                 Line("Where "),
                                 Line("T17_NumEntrada  = T18_NumEntrada  and "),
                                 Line("T04_NumGrupo    = T06_NumGrupo    and "),
                                 Line("T18_NumMaterial = T04_NumMaterial and "),
                                 Line("T04_Exclusao   is Null and "),
                                 Line("T17_Exclusao   is Null and "),
                                 Line("T17_Entrada     = True and "),
                                 Line("T17_Data       <= :pData   ").Bind("pData", "frData1"),
                                 LineUnless("CheckBox4", "and T04_Desativado = False"),
                                 FilterLine(texts, texts.MainFilter)};
  // CheckBox1 picks one pair of these lines, so a single Group By and a single Order By reach the
  // statement. Grouping by the number as well as the name keeps two materials of the same name
  // apart.
  if (texts.ByMaterial) {
    lines.push_back(LineIf("CheckBox1", "Group By T06_NomeGrupo, T04_NomeMaterial, T04_NumMaterial "));
    lines.push_back(LineIf("CheckBox1", "Order By T06_NomeGrupo, T04_NomeMaterial, T04_NumMaterial "));
    lines.push_back(LineUnless("CheckBox1", "Group By T04_NomeMaterial, T04_NumMaterial "));
    lines.push_back(LineUnless("CheckBox1", "Order By T04_NomeMaterial, T04_NumMaterial "));
  } else {
    // CheckBox1 is not among the criteria of the list by location, so these lines carry no
    // condition. The location leads the order because the report group breaks on it.
    lines.push_back(Line("Group By T04_Local, T04_NomeMaterial, T04_NumMaterial "));
    lines.push_back(Line("Order By T04_Local, T04_NomeMaterial, T04_NumMaterial, T17_Data "));
  }
  return lines;
}

// Repeats the conditions of the main statement (day included, exclusions, deactivated items,
// filter), so that receipts and issues are compared over the same materials. The grouping gives
// one row per material, which lets SubtractIssues correct each listed row once.
std::vector<TSqlLine> IssuesStatement(const TInventoryTexts& texts) {
  return {Line("Select T04_NumMaterial, SUM(T20_Qtd) as qQtd "),
          Line("From T19_SAI1, T20_SAI2, T04_MATE, T06_GRUP  "),
          Line("Where "),
          Line("T19_NumSaida    = T20_NumSaida    and "),
          Line("T20_NumMaterial = T04_NumMaterial and "),
          Line("T04_NumGrupo    = T06_NumGrupo    and "),
          Line("T19_Exclusao   is Null            and "),
          Line("T04_Exclusao   is Null            and "),
          Line("T19_Saida       = True            and "),
          Line("T19_Data       <= :pData              ").Bind("pData", "frData1"),
          LineUnless("CheckBox4", "and T04_Desativado = False"),
          FilterLine(texts, texts.IssueFilter),
          Line("Group By T04_NumMaterial "),
          Line("Order By T04_NumMaterial ")};
}

// The average weighted by quantity over the receipts up to the day; issues play no part. 10 pieces
// at 2.00 and 30 at 4.00 give (20 + 120) / 40 = 3.50.
std::vector<TSqlLine> AverageCostStatement(const TInventoryTexts& texts) {
  std::vector<TSqlLine> lines = {Line("Select SUM(T18_Qtd * T18_Valor) / SUM(T18_Qtd) AS vCM, "),
                                 Line("       T18_NumMaterial , T18_Qtd    "),
                                 Line("From T17_ENT1, T18_ENT2  "),
                                 Line("Where "),
                                 Line("T17_NumEntrada = T18_NumEntrada and "),
                                 Line("T17_Exclusao is Null and "),
                                 Line("T17_Entrada   = True and "),
                                 Line("T17_Data     <= :P0      ").Bind("P0", "frData1")};
  // By location the averages of all received materials come back, and RecalculaCustoMedio skips
  // those that are not listed.
  if (texts.ByMaterial)
    lines.push_back(LineIf(texts.Filter, "and T18_NumMaterial = :P1 ").Bind("P1", texts.Filter));
  lines.push_back(Line("Group By T18_NumMaterial "));
  lines.push_back(Line("Order By T18_NumMaterial "));
  return lines;
}

// A hit also moves the cursor of `rows` to the material, which is why callers can edit the current
// row straight afterwards. Test the result first: without a hit, the edit would change some other
// material.
bool LocateMaterial(platform::TClientDataSet& rows, int material) {
  return rows.Locate("T04_NumMaterial", platform::TVariant(material), {});
}

// qQtd := receipts - issues, with both totals, for every material the issues' statement gives.
void SubtractIssues(TForm960& form, const TInventoryTexts& texts) {
  // The later receipts' test uses this same query object and has closed it by the time this runs.
  qorvan::TQORVANQuery& query = DM().Query0();
  FillStatement(query, IssuesStatement(texts), form.Criteria());
  query.Open();
  platform::TClientDataSet& rows = form.ClientDS1();
  for (query.First(); !query.Eof(); query.Next()) {
    // Materials with issues but no receipt up to the day have no row to correct.
    if (!LocateMaterial(rows, query.FieldByName("T04_NumMaterial").AsInteger()))
      continue;
    rows.Edit();
    // With 50 received and 20 issued, 30 remain; at an average cost of 2.50 and a cost of 3.00 the
    // totals become 75.00 and 90.00. A material without issues is not visited and keeps the totals
    // of the main statement, which are already right for it.
    const double quantity = rows.FieldByName("qQtd").AsFloat() - query.FieldByName("qQtd").AsFloat();
    rows.FieldByName("qQtd").SetAsFloat(quantity);
    rows.FieldByName("qTotal1").SetAsFloat(quantity * rows.FieldByName("T04_CustoMedio").AsFloat());
    rows.FieldByName("qTotal2").SetAsFloat(quantity * rows.FieldByName("T04_Custo").AsFloat());
    rows.Post();
  }
  query.Close();
}

// Only materials with something left, in the client index of the kind.
void KeepStockOnHand(TForm960& form, const TInventoryTexts& texts) {
  // Must follow SubtractIssues, since the filter judges the net quantity. Rows at zero or below
  // are hidden, not deleted.
  platform::TClientDataSet& rows = form.ClientDS1();
  rows.SetFilter("qQTD > 0");
  rows.SetFiltered(true);
  rows.First();
  // The index is released before it is dropped. It has to be built again for each preview because
  // its fields depend on CheckBox1, which may have changed since the last one.
  rows.SetIndexName("");
  const char* index = texts.ByMaterial ? "idxGrupo" : "Indice1";
  try {
    rows.DeleteIndex(index);
  } catch (const std::exception&) {
    // There was none yet.
  }
  if (texts.ByMaterial) {
    // The group name must lead the index when the rows are separated by group, or the group band
    // would break at nearly every row.
    rows.AddIndex(index, form.Criteria().Checked("CheckBox1") ? "T06_NomeGrupo;T04_NomeMaterial"
                                                              : "T04_NomeMaterial");
    rows.SetIndexName(index);
  } else {
    // The statement's order is already by location and name.
    rows.AddIndex(index, "T04_Local;T04_NomeMaterial");
  }
  rows.First();
}

// RecalculaCustoMedio: the average cost of the receipts up to the day, into the listed rows only.
void RecalculaCustoMedio(TForm960& form, const TInventoryTexts& texts) {
  // Needs the net quantities in qQtd, so it runs after SubtractIssues. The quantity and the sort
  // fields stay as they are, so an edited row neither falls out of the filter nor changes place.
  platform::TWaitCursor wait;
  qorvan::TQORVANQuery& query = DM().Query1();
  FillStatement(query, AverageCostStatement(texts), form.Criteria());
  query.Open();
  platform::TClientDataSet& rows = form.ClientDS1();
  for (query.First(); !query.Eof(); query.Next()) {
    const platform::TField& average = query.FieldByName("vCM");
    // A null average is taken as a cost of 0, which also makes the row's total 0.
    const double value = average.IsNull() ? 0 : average.AsFloat();
    if (!LocateMaterial(rows, query.FieldByName("T18_NumMaterial").AsInteger()))
      continue;
    rows.Edit();
    rows.FieldByName("T04_CustoMedio").SetAsFloat(value);
    // Only qTotal1 rests on the average cost; qTotal2 uses T04_Custo and stays. An average of 3.50
    // with 30 in stock gives 105.00.
    rows.FieldByName("qTotal1").SetAsFloat(value * rows.FieldByName("qQtd").AsFloat());
    rows.Post();
  }
  query.Close();
  // The loop leaves the cursor on the last material it found, so it goes back to the first row for
  // the reading that follows.
  rows.First();
}

// Refuses the preview when the day is missing or not a valid date; otherwise it prepares the rows
// and the state for InventoryRowsWorkedOut.
bool InventoryDayGiven(TForm960& form, TInventoryState& state, const TInventoryTexts& texts) {
  auto* day = form.findChild<platform::TDateEdit*>("frData1");
  if (day == nullptr || !day->Date().isValid()) {
    DM().MyMessage("A data precisa ser informada.", "OK", platform::TDialogType::Error, &form);
    if (day != nullptr)
      day->setFocus();
    return false;
  }
  // The previous preview left the filter on qQTD in place. With it still on, a row could drop out
  // of sight while its issues are being subtracted.
  form.ClientDS1().SetFiltered(false);
  form.ClientDS1().SetFilter("");
  platform::TWaitCursor wait;
  qorvan::TQORVANQuery& query = DM().Query0();
  FillStatement(query, LaterReceiptsStatement(texts), form.Criteria());
  query.Open();
  state.LaterReceipts = !query.Eof();
  query.Close();
  return true;
}

// The stored average cost stays in use when no receipt follows the day; otherwise it is replaced
// by the average up to that day.
bool InventoryRowsWorkedOut(TForm960& form, const TInventoryState& state, const TInventoryTexts& texts) {
  SubtractIssues(form, texts);
  KeepStockOnHand(form, texts);
  // KeepStockOnHand ends on the first visible row, so Eof here means that no material has stock
  // left and there is nothing to recalculate.
  if (form.ClientDS1().Eof() || !state.LaterReceipts)
    return true;
  try {
    RecalculaCustoMedio(form, texts);
  } catch (const std::exception&) {
    DM().MyMessage("Ocorreu um erro no recálculo do custo médio.", "OK", platform::TDialogType::Error, &form);
    // Queued, so that the window closes from the event loop after this hook has returned, not
    // while its caller is still at work.
    QMetaObject::invokeMethod(&form, &QDialog::reject, Qt::QueuedConnection);
    return false;
  }
  return true;
}

bool ByLastCost(TForm960& form) {
  // Index 1 is the second choice given to RadioGroup1, "Valor de Custo"; reordering the choices
  // would swap the cost bases.
  return form.Criteria().ChoiceIndex("RadioGroup1") == 1;
}

// Plain fields and sums are separate types, hence the two attempts. An element that is missing or
// of another type is left alone without a message.
void SetDataField(TForm960& form, const char* element, const char* field) {
  if (auto* text = dynamic_cast<platform::TReportDBText*>(form.ReportElement(element)))
    text->DataField = field;
  else if (auto* calc = dynamic_cast<platform::TReportDBCalc*>(form.ReportElement(element)))
    calc->DataField = field;
}

// The cost basis chosen: the cost field and the totals it prints; the blank first page.
void InventoryLayoutSwitches(TForm960& form, const TInventoryTexts& texts) {
  // Both outcomes are written each time, not just the change to the last cost, so that switching
  // back to the average takes effect in the same window.
  const bool lastCost = ByLastCost(form);
  SetDataField(form, "ppDBText6", lastCost ? "T04_CUSTO" : "T04_CUSTOMEDIO");
  // In order: the row's total, the grand total and the group's total. They must switch together,
  // or the sums would not match the rows above them.
  for (const char* total : {"ppDBText3", "ppDBCalc2", "ppDBCalc4"})
    SetDataField(form, total, lastCost ? "qTotal2" : "qTotal1");
  platform::TReportBand& title = form.ppReport1().Title;
  title.NewPageAfter = texts.ByMaterial;
  // CheckBox3 belongs to the list by material alone; the test of ByMaterial comes first, so it is
  // not asked for by location.
  title.Visible = texts.ByMaterial && form.Criteria().Checked("CheckBox3");
}

// The column captions name the chosen cost basis; by material with the average cost they also name
// the NCM when it is printed.
QString InventoryCaption(TForm960& form, const TInventoryTexts& texts) {
  // The captions are drawn as one string in a fixed-width font, so their blanks are part of the
  // layout: a caption has to end where InventoryLayout ends its column.
  const bool lastCost = ByLastCost(form);
  if (!texts.ByMaterial)
    return lastCost
               ? "Nome do Material                            No.Item Val.Custo     Estoque    Valor Total"
               : "Nome do Material                            No.Item Cus.Médio     Estoque    Valor Total";
  if (lastCost)
    return "Nome do Material                      No.Item Local Val.Custo     Estoque    Valor Total";
  return form.Criteria().Checked("CheckBox5")
             ? "Nome do Material / NCM                No.Item Local Cus.Médio     Estoque    Valor Total"
             : "Nome do Material                      No.Item Local Cus.Médio     Estoque    Valor Total";
}

void InventoryHeader(TForm960& form, const TInventoryTexts& texts) {
  // The label is created empty by InventoryLayout and gets its text here.
  if (auto* caption = dynamic_cast<platform::TReportLabel*>(form.ReportElement("ppCabecalho")))
    caption->Caption = InventoryCaption(form, texts).toStdString();
  // ppReport1Calc2, the template's printing date.
  for (const auto& element : form.ppReport1().Header.Elements())
    if (auto* date = dynamic_cast<platform::TReportSystemVariable*>(element.get()))
      if (date->Variable == platform::TReportSystemVariable::TVariable::PrintDate)
        date->Visible = form.Criteria().Checked("CheckBox2");
}

void InventoryDetail(TForm960& form) {
  // Decided for the current row: the line shows only if CheckBox5 is ticked and the material's NCM
  // holds more than blanks.
  platform::TReportElement* ncm = form.ReportElement("ppNCM");
  const platform::TField* field = form.ClientDS1().FindField("T04_NCM");
  if (ncm != nullptr)
    ncm->Visible = form.Criteria().Checked("CheckBox5") && field != nullptr &&
                   !QString::fromStdString(field->AsString()).trimmed().isEmpty();
}

// A place in the column captions: from character `start`, `width` characters.
TElementSpec At(TElementSpec spec, int start, int width) {
  // Sets just the horizontal place and leaves the top as it was given. The callers therefore pass
  // 0 for left and width.
  spec.Bounds.Left = start * kCourier9Char;
  spec.Bounds.Width = width * kCourier9Char;
  return spec;
}

void InventoryLayout(TLayoutSpec& layout, const TInventoryTexts& texts) {
  // Columns as the captions place them: with the location column by material, without by location.
  const int shift = texts.ByMaterial ? 0 : 6;
  // Positions in characters. By location the "Local" column (5 characters and a blank) is absent,
  // so the number moves from 38 to 44 and the name widens from 37 to 43. Cost, stock and total
  // stay put.
  const int number = 38 + shift, cost = 52, stock = 62, total = 74;
  auto right = [](TElementSpec spec) { return spec.Right(); };
  // The rule of 88 characters ends with the last column: total starts at 74 and is 14 wide.
  layout.PageHeading = {LabelAt("", 0, 15.5, 186).Named("ppCabecalho"),
                        LabelAt(std::string(88, '-'), 0, 19.5, 186).Named("ppLabel5")};
  TGroupSpec group;
  if (texts.ByMaterial) {
    group.BreakField = "T06_NOMEGRUPO";
    // Tied to the same check box that puts the group name first in the order; without that order
    // the group must not show.
    group.ShownWith = "CheckBox1";
    group.Header.Elements = {FieldAt("T06_NOMEGRUPO", 0, 1, 120).Bold()};
  } else {
    group.BreakField = "T04_LOCAL";
    group.Header.Elements = {LabelAt("Local:", 0, 1, 7 * kCourier9Char).Bold(),
                             FieldAt("T04_LOCAL", 7 * kCourier9Char, 1, 20).Bold()};
  }
  group.Header.Height = 6;
  group.Footer.Height = 7;
  // InventoryLayoutSwitches finds ppDBCalc4 by its name, so a renamed element would go on summing
  // the average-cost total. The quantity is the same for both cost bases and needs no switch.
  group.Footer.Elements = {LabelAt(texts.ByMaterial ? "Total do Grupo:" : "Total do Local:", 0, 1.5, 40),
                           At(right(SumAt("qQTD", 0, 1.5, 0).Named("ppDBCalc1").Quantity()), stock, 11),
                           At(right(SumAt("qTotal1", 0, 1.5, 0).Named("ppDBCalc4").Value()), total, 14)};
  layout.Groups = {group};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {At(FieldAt("T04_NOMEMATERIAL", 0, 0, 0), 0, number - 1),
                            At(right(FieldAt("T04_NumMaterial", 0, 0, 0)), number, 7)};
  // Fills the gap between the number, which ends at 45, and the cost at 52.
  if (texts.ByMaterial)
    layout.Detail.Elements.push_back(At(FieldAt("T04_Local", 0, 0, 0), 46, 5));
  // The loop variable is a copy on purpose: elements of an initializer list are const and cannot
  // be moved from. The NCM stands one line lower, under the name.
  for (TElementSpec element :
       {At(right(FieldAt("T04_CUSTOMEDIO", 0, 0, 0).Named("ppDBText6").Value()), cost, 9),
        At(right(FieldAt("qQTD", 0, 0, 0).Named("ppDBText4").Quantity()), stock, 11),
        At(right(FieldAt("qTotal1", 0, 0, 0).Named("ppDBText3").Value()), total, 14),
        At(FieldAt("T04_NCM", 0, kLineHeight, 0).Named("ppNCM"), 2, 30)})
    layout.Detail.Elements.push_back(std::move(element));
  layout.Summary.Height = 8;
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total Geral:", 0, 2, 40),
                             At(right(SumAt("qQTD", 0, 2, 0).Named("ppDBCalc3").Quantity()), stock, 11),
                             At(right(SumAt("qTotal1", 0, 2, 0).Named("ppDBCalc2").Value()), total, 14)};
}

} // namespace

TReportDescription InventoryRegister(TInventoryKind kind) {
  const TInventoryTexts texts = InventoryTextsOf(kind);
  // Held by a shared pointer because the hooks are copied along with the description; Check and
  // Opened must still see the same object.
  auto state = std::make_shared<TInventoryState>();
  TReportDescription report;
  if (texts.ByMaterial) {
    report.Caption = "Registro de Inventário";
    // The filter field takes its name from the texts, as the statements look it up by that name.
    // The day is read everywhere as frData1.
    report.Criteria = {MaterialNumberCriterion(" Número do Material (opcional) ", texts.Filter),
                       DayCriterion(" Apurar o saldo do estoque até o dia: ")};
  } else {
    report.Caption = "Registro de Inventário por Local";
    report.Criteria = {TextCriterion(texts.Filter, " Local (opcional) ", 5, true),
                       DayCriterion(" Apurar o saldo do estoque até o dia: ")};
  }
  report.Criteria.push_back(ChoiceCriterion("RadioGroup1", " Calcular o custo do inventário através do: ",
                                            {{"Custo médio", ""}, {"Valor de Custo", ""}}));
  if (texts.ByMaterial) {
    report.Criteria.push_back(CheckBoxCriterion("CheckBox1", "Separar os itens por grupo.", false));
    report.Criteria.push_back(
        CheckBoxCriterion("CheckBox2", "Imprimir a data da emissão do relatório.", false));
    report.Criteria.push_back(CheckBoxCriterion("CheckBox3", "Imprimir a primeira página em branco.", false));
    report.Criteria.push_back(CheckBoxCriterion("CheckBox4", "Incluir itens desativados.", false));
  } else {
    report.Criteria.push_back(
        CheckBoxCriterion("CheckBox2", "Imprimir a data da emissão do relatório.", false));
    report.Criteria.push_back(CheckBoxCriterion("CheckBox4", "Incluir itens desativados", false));
  }
  report.Criteria.push_back(CheckBoxCriterion("CheckBox5", "Incluir campo NCM", false));
  report.Statement = MainStatement(texts);
  report.NotFound = "Não houve movimentação até esta data.";
  InventoryLayout(report.Layout, texts);

  report.OffersExport = true;
  // The first export column is the one the list is grouped by; the rest are common to both kinds.
  if (!texts.ByMaterial)
    report.ExportColumns.push_back({"T04_LOCAL", "LOCAL"});
  else
    report.ExportColumns.push_back({"T06_NOMEGRUPO", "NOMEGRUPO"});
  report.ExportColumns.insert(report.ExportColumns.end(), {{"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                                                           {"T04_NUMMATERIAL", "NUMMATERIAL"},
                                                           {"T04_CUSTOMEDIO", "CUSTOMEDIO"},
                                                           {"qQTD", "QTD"},
                                                           {"qTOTAL1", "TOTAL"}});

  const QString dayTitle = texts.ByMaterial
                               ? "Registro do Inventário do Saldo do Estoque Apurado em "
                               : "Registro do Inventário Por Local do Saldo do Estoque Apurado em ";
  // The hooks run after this function has returned, so they hold the texts by value.
  report.Hooks.Check = [state, texts](TForm960& form) { return InventoryDayGiven(form, *state, texts); };
  report.Hooks.Opened = [state, texts](TForm960& form) {
    return InventoryRowsWorkedOut(form, *state, texts);
  };
  report.Hooks.RowsLoaded = [texts](TForm960& form) { InventoryLayoutSwitches(form, texts); };
  report.Hooks.Header = [texts](TForm960& form) { InventoryHeader(form, texts); };
  report.Hooks.Detail = InventoryDetail;
  // The day is read when the title is asked for, so it follows the date entered in the window.
  report.Hooks.Title = [dayTitle](TForm960& form) { return dayTitle + form.Criteria().DateText("frData1"); };
  return report;
}

} // namespace quendor
