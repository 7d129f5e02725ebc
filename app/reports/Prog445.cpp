/*
 * Describes a report that prints each supplier as a block of labelled lines instead of a table
 * row. The left column is generated from a list of label and field pairs, whose order gives the
 * line numbers; the right column is placed by fixed line numbers beside it. The height of the band
 * and the closing rule follow from the number of left lines.
 */
#include "app/reports/Prog445.h"

#include "app/core/form_registry.h"
#include "app/reports/register_lists.h"

namespace quendor {

namespace {

// One labelled line of a block: the label (14 characters) and the field after it.
void Labelled(std::vector<TElementSpec>& elements, std::string label, std::string field, double left,
              int line, double width) {
  const double top = 1 + line * kLineHeight;
  elements.push_back(LabelAt(std::move(label), left, top, 14 * kCourier9Char));
  elements.push_back(FieldAt(std::move(field), left + 15 * kCourier9Char, top, width));
}

TReportDescription SuppliersComplete() {
  TReportDescription report;
  report.Caption = "Relacao dos Fornecedores (Completa)";
  report.Title = "Relação dos fornecedores (completa)";
  report.Criteria = {SupplierStatusCriterion()};
  report.Statement = SupplierStatement();
  report.NotFound = "Fornecedores não encontrados.";

  // The left column reaches 15 + 40 = 55 characters, and kRight has to stay beyond that point.
  constexpr double kLeftWidth = 40 * kCourier9Char;
  constexpr double kRight = 110;
  constexpr double kRightWidth = 20 * kCourier9Char;
  std::vector<TElementSpec>& block = report.Layout.Detail.Elements;
  // The position in this list is the printed line: T08_CONTATO is 3, T08_TELEFONE1 4, T08_ENDERECO
  // 7, T08_BAIRRO 8 and T08_Cidade 9. The right column uses those same numbers, so a pair inserted
  // higher up means moving its entries as well.
  const std::pair<const char*, const char*> left[] = {
      {"Número ......:", "T08_NumFornec"},   {"Fornecedor ..:", "T08_Fornecedor"},
      {"Razão Social :", "T08_RazaoSocial"}, {"Contato .....:", "T08_CONTATO"},
      {"Telefone 1 ..:", "T08_TELEFONE1"},   {"Telefone 2 ..:", "T08_TELEFONE2"},
      {"Fax .........:", "T08_FAX"},         {"Endereço ....:", "T08_ENDERECO"},
      {"Bairro ......:", "T08_BAIRRO"},      {"Cidade ......:", "T08_Cidade"},
      {"Ponto Refer. :", "T08_PONTOREFER"},  {"e-mail ......:", "T08_INTERNET"},
      {"site ........:", "T08_SITE"},        {"Observações .:", "T08_OBS1"}};
  int line = 0;
  for (const auto& [label, field] : left)
    Labelled(block, label, field, 0, line++, kLeftWidth);
  // After the 14 pairs, line is 14. The second remark goes there without a label, aligned under
  // the first one's field.
  block.push_back(FieldAt("T08_OBS2", 15 * kCourier9Char, 1 + line * kLineHeight, kLeftWidth));
  // The right column stands beside the contact and address lines.
  Labelled(block, "CNPJ ........:", "T08_CNPJ2", kRight, 3, kRightWidth);
  Labelled(block, "Inscr. Estad.:", "T08_INSCRICAO", kRight, 4, kRightWidth);
  Labelled(block, "CEP .........:", "T08_CEP", kRight, 7, kRightWidth);
  Labelled(block, "Estado ......:", "T08_Estado", kRight, 8, kRightWidth);
  // Filled member by member. The box is 3 wide and its caption starts 5 from kRight, leaving a gap
  // of 2; its top is 0.5 lower than the caption's.
  TElementSpec deactivated;
  deactivated.Kind = TElementSpec::TKind::CheckBox;
  deactivated.Field = "T08_Desativado";
  deactivated.Bounds = {kRight, 1.5 + 9 * kLineHeight, 3, 3};
  block.push_back(deactivated);
  block.push_back(LabelAt("Desativado", kRight + 5, 1 + 9 * kLineHeight, 12 * kCourier9Char));
  // With line at 14 the text takes 15 lines and ends at 1 + 15 line heights; the rule comes 2
  // below that, and the band ends 2 below the rule.
  block.push_back(RuleAt(3 + (line + 1) * kLineHeight));
  report.Layout.Detail.Height = 5 + (line + 1) * kLineHeight;

  report.Layout.Summary = CountSummary(0);
  // The spreadsheet gets every column of the register.
  report.OffersExport = true;
  return report;
}

} // namespace

TForm445::TForm445(QWidget* parent) : TForm960(SuppliersComplete(), parent) {
  setObjectName("Form445");
}

QUENDOR_REGISTER_FORM("REL_FornecedoresCompleta", Modal, TForm445);

} // namespace quendor
