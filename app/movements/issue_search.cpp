#include "app/movements/issue_search.h"

#include "app/core/data_module.h"
#include "app/core/list_form_template.h"
#include "app/core/scratch_query.h"
#include "app/registers/radio_group.h"

#include <QBoxLayout>

namespace quendor {

namespace issue_search {

const char* const kCostCentrePrompt = "Filtro: Informe o centro de custo";
const char* const kNumberPrompt = "Filtro: Informe o número da saída";
const char* const kNameLine = "T07_CentroCusto like :p00 ";
const char* const kNameOrder = "Order By T07_CentroCusto, T19_NumSaida DESC  ";

} // namespace issue_search

const TIssueSearchKind kIssueAlterationSearch{
    {"Select Distinct T19.*, T07_CentroCusto, T07_NumCC ", "  From T19_SAI1 T19, T07_CC, T20_SAI2 ", "Where ",
     "T19_Exclusao is Null        and ", "T19_NumCC    = T07_NumCC    and ",
     "T19_NumSaida = T20_NumSaida and ", "T20_NumKit   = 0            and ",
     "T19_Saida    = True         and "},
    "T19_NumSaida  =   :p00 ",
    "Order By T19_NumSaida  "};

const TIssueSearchKind kIssueKitAlterationSearch{
    {"Select Distinct T19.*, T07_CentroCusto, T07_NumCC ", "  From T19_SAI1 T19, T07_CC, T20_SAI2 ", "Where ",
     "T19_Exclusao is Null        and ", "T19_NumCC    = T07_NumCC    and ",
     "T19_NumSaida = T20_NumSaida and ", "T20_NumKit   > 0            and ",
     "T19_Saida    = True         and "},
    kIssueAlterationSearch.NumberLine,
    kIssueAlterationSearch.NumberOrder};

const TIssueSearchKind kIssueExclusionSearch{{"Select T19.*, T07_CentroCusto, T07_NumCC ",
                                              "  From T19_SAI1 T19 ",
                                              "Left outer join T07_CC on T07_NumCC = T19_NumCC ", "Where ",
                                              "T19_Exclusao is Null and ", "T19_Saida    =  True and "},
                                             "T19_NumSaida  = :p00 ",
                                             "Order By T19_NumSaida "};

TIssueSearch::TIssueSearch(TListFormTemplate& form, const TIssueSearchKind& kind) : Form_(form), Kind_(kind) {
  Form_.Label1->setText(QString::fromUtf8(issue_search::kCostCentrePrompt));
  RadioGroup1 = new TRadioGroup(Form_.Panel6, "RadioGroup1",
                                " Pesquisar por: ", {QString::fromUtf8("No. Saída"), "Centro de Custo"}, 2);
  RadioGroup1->SetItemIndex(kPorCentroCusto);
  if (auto* row = qobject_cast<QBoxLayout*>(Form_.Panel6->layout()))
    row->addWidget(RadioGroup1);
  Form_.DBGrid1->SetColumns({{"T19_NUMSAIDA", QString::fromUtf8("No. Saída"), {}},
                             {"T19_DATA", "Data", {}},
                             {"T07_CentroCusto", "Centro de Custo", {}},
                             {"T19_OBS1", QString::fromUtf8("Observações"), {}}});
  QObject::connect(RadioGroup1, &TRadioGroup::Click, &Form_, [this] { Click(); });
}

void TIssueSearch::Click() {
  Form_.Label1->setText(QString::fromUtf8(RadioGroup1->ItemIndex() == kPorNumero
                                              ? issue_search::kNumberPrompt
                                              : issue_search::kCostCentrePrompt));
  Form_.frFiltro->setFocus();
}

void TIssueSearch::Filter() {
  Form_.DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, std::vector<std::string>(Kind_.Statement.begin(), Kind_.Statement.end()));
  const QString text = Form_.frFiltro->text();
  if (RadioGroup1->ItemIndex() == kPorNumero) {
    query.SQL().Add(Kind_.NumberLine);
    query.SQL().Add(Kind_.NumberOrder);
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    Param(query, 0).SetAsInteger(number ? value : 0);
  } else {
    query.SQL().Add(issue_search::kNameLine);
    query.SQL().Add(issue_search::kNameOrder);
    Param(query, 0).SetAsString("%" + text.toStdString() + "%");
  }
  Form_.LoadClientDS(query, "T19_NumSaida");
}

} // namespace quendor
