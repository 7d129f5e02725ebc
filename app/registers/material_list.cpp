/*
 * Builds a search over live materials from the chosen key, the filter text and the minimum stock
 * option, and shows the result in a list window. Choosing a key only changes the prompt and the
 * focus; the statement runs when Filter is called. The key's index ties the parts together, so the
 * radio captions, kKeyFilters and kFilterPrompts must keep the same order. Rows go from Query2 to
 * the form's ClientDS1, whose fields then get their titles and formats.
 */
#include "app/registers/material_list.h"

#include "app/core/data_module.h"
#include "app/core/list_form_template.h"
#include "app/core/register_text.h"
#include "app/core/scratch_query.h"
#include "app/registers/radio_group.h"

#include <QBoxLayout>

namespace quendor {
namespace {

// The statement lines that follow the filter of each key, and whether its value is a number.
struct TKeyFilter {
  const char* Condition;
  const char* Order;
  bool Number;
};

// Each condition holds one parameter, :p00, which Filter sets by position. The last two keys
// search NCM and the notes but sort by name.
const TKeyFilter kKeyFilters[] = {
    {" and T04_NomeMaterial like :p00 ", " Order By T04_NomeMaterial ", false},
    {" and T04_NumOriginal  like :p00 ", " Order By T04_NumOriginal ", false},
    {" and T04_NumMaterial   =   :p00 ", " Order By T04_NumMaterial ", true},
    {" and T04_CodBarra     like :p00 ", " Order By T04_CodBarra ", false},
    {" and T04_NCM          like :p00 ", " Order By T04_NomeMaterial ", false},
    {" and T04_OBS          like :p00 ", " Order By T04_NomeMaterial ", false},
};

// Shorter than kKeyFilters: Click tests the index against this table's own size, so keys 4 and 5
// do not read past its end.
const char* const kFilterPrompts[] = {
    "Filtro: Informe o nome do material", "Filtro: Informe o no. original do fabricante",
    "Filtro: Informe o número do material", "Filtro: Informe o código de Barras"};

} // namespace

TMaterialList::TMaterialList(TListFormTemplate& form, const QString& filterLabel) : Form_(form) {
  Form_.Label1->setText(filterLabel);
  RadioGroup1 = new TRadioGroup(
      Form_.Panel6, "RadioGroup1",
      " Pesquisar por: ", {"Nome", "No. Original", "Número", "Cód. de Barras", "NCM", "Observações"}, 2);
  CheckBox1 = new QCheckBox("Exibir somente os itens com estoque mínimo", Form_.Panel6);
  CheckBox1->setObjectName("CheckBox1");
  if (auto* row = qobject_cast<QBoxLayout*>(Form_.Panel6->layout())) {
    // The search keys over the option, beside the filter.
    auto* options = new QVBoxLayout;
    options->addWidget(RadioGroup1);
    options->addWidget(CheckBox1);
    row->addLayout(options);
  }
  Form_.DBGrid1->SetColumns({{"T04_NumMaterial", "Número", {}},
                             {"T04_NomeMaterial", "Selecione o nome do material a ser alterado", {}},
                             {"T04_EstqAtual", "Saldo", {}},
                             {"T04_EstqMinimo", "Estq.Mínimo", {}},
                             {"T04_Local", "Local", {}},
                             {"T04_Custo", "Valor", {}},
                             {"T04_CodBarra", "Cód.Barras", {}},
                             {"T04_NumOriginal", "No.Original", {}},
                             {"T04_NCM", "NCM", {}},
                             {"T04_Obs", "Observações", {}}});
  // The connection ends with the form, but the lambda captures this object, which must therefore
  // live as long as the form can send clicks.
  QObject::connect(RadioGroup1, &TRadioGroup::Click, &Form_, [this] { Click(); });
}

void TMaterialList::Click() {
  const int key = RadioGroup1->ItemIndex();
  if (key >= 0 && key < static_cast<int>(std::size(kFilterPrompts)))
    Form_.Label1->setText(kFilterPrompts[key]);
  Form_.frFiltro->setFocus();
}

void TMaterialList::Filter() {
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, {"Select * From T04_MATE ", "Where ", "T04_Exclusao is Null   "});
  // Strictly greater: with a minimum of 10, a balance of 9 is listed and a balance of 10 is not.
  if (CheckBox1->isChecked())
    query.SQL().Add(" and T04_EstqMinimo > T04_EstqAtual ");
  const QString text = Form_.frFiltro->text();
  const int key = RadioGroup1->ItemIndex();
  // A blank filter or no chosen key adds no condition, so the live materials are listed by name.
  if (!TrimControl(text).isEmpty() && key >= 0 && key < static_cast<int>(std::size(kKeyFilters))) {
    const TKeyFilter& filter = kKeyFilters[key];
    query.SQL().Add(filter.Condition);
    query.SQL().Add(filter.Order);
    // As a number, "0012" searches for 12, and text that is no number gives 0, which stands for a
    // material not stored yet. For the other keys "paraf" becomes "%paraf%" and matches anywhere
    // in the field; blanks typed around it are kept.
    if (filter.Number)
      Param(query, 0).SetAsInteger(text.trimmed().toInt());
    else
      Param(query, 0).SetAsString("%" + text.toStdString() + "%");
  } else {
    query.SQL().Add("Order By T04_NomeMaterial  ");
  }
  Form_.LoadClientDS(query, "T04_NumMaterial");
  // Titles and formats need the result's fields: after a failed search there are none.
  platform::TClientDataSet& result = Form_.ClientDS1;
  if (!result.Active())
    return;
  struct TTitle {
    const char* Field;
    const char* Title;
  };
  for (const TTitle& title :
       {TTitle{"T04_NumMaterial", "Número"}, TTitle{"T04_EstqAtual", "Saldo"},
        TTitle{"T04_EstqMinimo", "Estq.Mínimo"}, TTitle{"T04_Local", "Local"}, TTitle{"T04_Custo", "Valor"},
        TTitle{"T04_CodBarra", "Cód.Barras"}, TTitle{"T04_NumOriginal", "No.Original"},
        TTitle{"T04_NCM", "NCM"}, TTitle{"T04_Obs", "Observações"}})
    result.FieldByName(title.Field).SetDisplayLabel(title.Title);
  // Both stocks use the quantity decimals of the settings, while the cost uses the value decimals.
  const std::string quantity = DecimalsFormat("###,##0.", DM().vCasasDecQtd).toStdString();
  result.FieldByName("T04_EstqAtual").SetDisplayFormat(quantity);
  result.FieldByName("T04_EstqMinimo").SetDisplayFormat(quantity);
  result.FieldByName("T04_Custo")
      .SetDisplayFormat(DecimalsFormat("###,##0.", DM().vCasasDecVal).toStdString());
}

} // namespace quendor
