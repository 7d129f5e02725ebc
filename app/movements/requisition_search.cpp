#include "app/movements/requisition_search.h"

#include "app/core/data_module.h"
#include "app/core/list_form_template.h"
#include "app/core/scratch_query.h"
#include "app/registers/radio_group.h"

#include <QBoxLayout>

namespace quendor {

namespace requisition_search {

const char* const kEmployeePrompt = "Filtro: Informe o nome do funcionário";
const char* const kNumberPrompt = "Filtro: Informe o número da requisição";
const char* const kFromLine = "  From T19_SAI1 T19, T16_FUNC T16 ";
const char* const kNumberOrder = "Order By T19_NumSaida  ";
const char* const kNameLine = "T16_Funcionario like :p00 ";
const char* const kNameOrder = "Order By T16_Funcionario  ";

} // namespace requisition_search

const TRequisitionSearchKind kRequisitionAlterationSearch{
    "No. Requisição",
    "Nome do Funcionário",
    requisition_search::kFromLine,
    {"T19_Exclusao   is     Null    and ", "T19_DataRequis is not Null    and ",
     "T19_Saida      <>     True    and ", "T19_NumFunc    = T16_NumFunc  and "},
    "T19_NumSaida  =  :p00  ",
    requisition_search::kNumberOrder,
    requisition_search::kNameLine,
    requisition_search::kNameOrder};

const TRequisitionSearchKind kRequisitionExclusionSearch{"No. Requisição",
                                                         "Funcionário",
                                                         requisition_search::kFromLine,
                                                         kRequisitionAlterationSearch.Selection,
                                                         "T19_NumSaida  =   :p00 ",
                                                         requisition_search::kNumberOrder,
                                                         requisition_search::kNameLine,
                                                         requisition_search::kNameOrder};

const TRequisitionSearchKind kRequisitionConversionSearch{
    "Requisição",
    "Funcionário",
    requisition_search::kFromLine,
    {"T19_Exclusao   is     Null and ", "T19_Saida      <>     True and ", "T19_DataRequis is not Null and ",
     "T19_NumFunc  = T16_NumFunc and "},
    "T19_NumSaida  =  :p00  ",
    requisition_search::kNumberOrder,
    requisition_search::kNameLine,
    requisition_search::kNameOrder};

// Issues that came from a requisition: they keep its date.
const TRequisitionSearchKind kRequisitionUndoSearch{
    "Requisição",
    "Funcionário",
    "  From T19_SAI1 T19, T16_FUNC T16",
    {"T19_Saida      =  True       and ", "T19_Exclusao   is Null       and ",
     "T19_DataRequis is not Null   and ", "T19_NumFunc    = T16_NumFunc and "},
    "T19_NumSaida     =  :p00 ",
    "Order By T19_NumSaida    ",
    "T16_Funcionario like :p00",
    "Order By T16_Funcionario "};

TRequisitionSearch::TRequisitionSearch(TListFormTemplate& form, const TRequisitionSearchKind& kind)
    : Form_(form), Kind_(kind) {
  Form_.Label1->setText(QString::fromUtf8(requisition_search::kEmployeePrompt));
  RadioGroup1 = new TRadioGroup(Form_.Panel6, "RadioGroup1", " Pesquisar por: ",
                                {QString::fromUtf8(kind.NumberItem), QString::fromUtf8("Funcionário")}, 2);
  RadioGroup1->SetItemIndex(1);
  if (auto* row = qobject_cast<QBoxLayout*>(Form_.Panel6->layout()))
    row->addWidget(RadioGroup1);
  Form_.DBGrid1->SetColumns({{"T19_NumSaida", QString::fromUtf8("Requisição"), {}},
                             {"T19_DataRequis", "Data", Qt::AlignCenter},
                             {"T16_Funcionario", QString::fromUtf8(kind.EmployeeColumn), {}},
                             {"T19_Obs1", QString::fromUtf8("Observações"), {}}});
  QObject::connect(RadioGroup1, &TRadioGroup::Click, &Form_, [this] { Click(); });
}

void TRequisitionSearch::Click() {
  Form_.Label1->setText(QString::fromUtf8(RadioGroup1->ItemIndex() == 0
                                              ? requisition_search::kNumberPrompt
                                              : requisition_search::kEmployeePrompt));
  Form_.frFiltro->setFocus();
}

void TRequisitionSearch::Filter() {
  Form_.DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, {"Select T19.*, T16.T16_Funcionario, T16_NumFunc ", Kind_.FromLine, "Where "});
  for (const char* line : Kind_.Selection)
    query.SQL().Add(line);
  const QString text = Form_.frFiltro->text();
  if (RadioGroup1->ItemIndex() == 0) {
    query.SQL().Add(Kind_.NumberLine);
    query.SQL().Add(Kind_.NumberOrder);
    // A text that is no number gives 0, which no document has.
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    Param(query, 0).SetAsInteger(number ? value : 0);
  } else {
    query.SQL().Add(Kind_.NameLine);
    query.SQL().Add(Kind_.NameOrder);
    Param(query, 0).SetAsString("%" + text.toStdString() + "%");
  }
  Form_.LoadClientDS(query, "T19_NumSaida");
}

} // namespace quendor
