/*
 * Assembles one TReportDescription and hands it to TForm960, which runs the window from it. The
 * description joins three parts that must agree: the SQL, completed by what the user picks in the
 * criteria; a column grid counted in characters; and the bands that place labels and fields on
 * that grid. Apart from the cost, heading line n of the group header names what detail line n - 1
 * prints, so those two lists are changed together.
 */
#include "app/reports/Prog400.h"

#include "app/core/form_registry.h"
#include "app/reports/material_lists.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

// Runs before the TForm960 base exists, because its result is the base's constructor argument; it
// can therefore use nothing of the form.
TReportDescription MaterialList() {
  // Name and codes | number, unit, location | the three stocks | cost.
  const TColumns columns({{"Nome do Material", 40},
                          {"Número", 7},
                          {"Estoque Mínimo", 16, TTextAlignment::Right},
                          {"Valor de Custo", 16, TTextAlignment::Right}});
  const double left0 = columns.Left(0), left1 = columns.Left(1);
  const double width0 = columns.Width(0), width1 = columns.Width(1);
  // Top of text line n within a band: line(0) is 0.5 and line(3) is 0.5 plus three line heights.
  auto line = [](int n) { return 0.5 + n * kLineHeight; };
  auto stock = [&](std::string field, int n) {
    return columns.Field(2, std::move(field), line(n)).Quantity();
  };
  // Right-aligned heading over a column of figures, so that it ends where the figures end.
  auto right = [&](std::string text, size_t column, int n) {
    return LabelAt(std::move(text), columns.Left(column), line(n), columns.Width(column)).Right();
  };

  TReportDescription report;
  report.Caption = "Relação de Materiais";
  report.Title = "Listagem de Materiais";
  // The second text of each choice is an SQL clause, which ChosenLine("RadioGroup1") refers to by
  // the same control name. Both clauses sort by T06_NomeGrupo first, because the group band breaks
  // whenever that name changes.
  report.Criteria = {
      MaterialGroupCriterion(),
      ChoiceCriterion("RadioGroup1", " Classificação do relatório ",
                      {{"Pelo nome do material", "Order By T06_NomeGrupo, T04_NomeMaterial"},
                       {"Pelo número do material", "Order By T06_NomeGrupo, T04_NumMaterial"}})};
  // The first line ends in "Where", so the next one must open with a condition and not with "and".
  // The group filter has to come before the chosen "Order By", which closes the statement.
  report.Statement = {
      Line("Select T06_NOMEGRUPO, T04_NOMEMATERIAL, T04_NUMMATERIAL , T04_UNIDADE , T04_CODBARRA , "
           "T04_NUMORIGINAL , T04_CUSTO , T04_PESO , T04_NCM , T04_LOCAL , T04_ESTQMINIMO , T04_ESTQIDEAL , "
           "T04_ESTQATUAL , T04_OBS From T04_MATE T04, T06_GRUP Where"),
      Line(LiveMaterialConditions()), MaterialGroupLine(), ChosenLine("RadioGroup1")};
  report.NotFound = "Materiais não encontrados.";

  TLayoutSpec& layout = report.Layout;
  TGroupSpec group;
  group.BreakField = "T06_NOMEGRUPO";
  group.Header.Height = 2 + 5 * kLineHeight;
  group.Header.Elements = {FieldAt("T06_NOMEGRUPO", 0, line(0), 120).Bold(),
                           LabelAt("Nome do Material", left0, line(1), width0),
                           LabelAt("Número", left1, line(1), width1),
                           right("Estoque Mínimo", 2, 1),
                           LabelAt("Código de barras / Peso (em Kg)", left0, line(2), width0),
                           LabelAt("Unid.", left1, line(2), width1),
                           right("Estoque Ideal", 2, 2),
                           LabelAt("Número do Fabricante / NCM", left0, line(3), width0),
                           LabelAt("Local", left1, line(3), width1),
                           right("Estq. Atual", 2, 3),
                           right("Valor de Custo", 3, 3),
                           columns.Dashes(line(4))};
  // Both share the 40 characters of the name column: the weight starts at 15, after a bar code of
  // 14 and a space; the NCM starts at 21 and ends at 21 + 19 = 40.
  const double weightLeft = 15 * kCourier9Char, ncmLeft = 21 * kCourier9Char;
  group.Footer.Height = 7;
  // Laid out in characters: label 0 to 11, count 11 to 19, second label 20 to 43, which ends
  // before the stock column.
  group.Footer.Elements = {LabelAt("Sub-Total:", left0, 1.5, 11 * kCourier9Char),
                           CountAt(11 * kCourier9Char, 1.5, 8 * kCourier9Char),
                           LabelAt("Qtd. total em estoque:", 20 * kCourier9Char, 1.5, 23 * kCourier9Char),
                           columns.Sum(2, "T04_ESTQATUAL", 1.5).Format("###,###,##0.###")};
  // The group is copied here, so later changes to the local variable would not reach the layout.
  layout.Groups = {group};
  layout.Detail.Height = 1 + 4 * kLineHeight;
  layout.Detail.Elements = {
      columns.Field(0, "T04_NOMEMATERIAL", line(0)),
      columns.Field(1, "T04_NUMMATERIAL", line(0)),
      stock("T04_ESTQMINIMO", 0),
      columns.Field(3, "T04_CUSTO", line(0)).Value(),
      FieldAt("T04_CODBARRA", left0, line(1), 14 * kCourier9Char),
      FieldAt("T04_PESO", weightLeft, line(1), 12 * kCourier9Char).Right().Format("###,##0.000").BlankZero(),
      columns.Field(1, "T04_UNIDADE", line(1)),
      stock("T04_ESTQIDEAL", 1),
      FieldAt("T04_NUMORIGINAL", left0, line(2), 20 * kCourier9Char),
      FieldAt("T04_NCM", ncmLeft, line(2), 19 * kCourier9Char),
      columns.Field(1, "T04_LOCAL", line(2)),
      stock("T04_ESTQATUAL", 2),
      FieldAt("T04_OBS", left0, line(3), 186)};
  // Repeats the group footer's arrangement, set 0.5 lower to clear the rule.
  layout.Summary.Height = 8;
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total ...:", left0, 2, 11 * kCourier9Char),
                             CountAt(11 * kCourier9Char, 2, 8 * kCourier9Char),
                             LabelAt("Qtd. total em estoque:", 20 * kCourier9Char, 2, 23 * kCourier9Char),
                             columns.Sum(2, "T04_ESTQATUAL", 2).Format("###,###,##0.###")};
  // The spreadsheet gets every column of the statement.
  report.OffersExport = true;
  return report;
}

} // namespace

TForm400::TForm400(QWidget* parent) : TForm960(MaterialList(), parent) {
  setObjectName("Form400");
}

QUENDOR_REGISTER_FORM("REL_Material", Modal, TForm400);

} // namespace quendor
