#include "app/movements/receipt_search.h"

#include "app/core/data_module.h"
#include "app/core/list_form_template.h"
#include "app/core/scratch_query.h"
#include "app/registers/radio_group.h"

#include <QBoxLayout>

namespace quendor {

namespace receipt_search {

const char* const kSupplierPrompt = "Filtro: Informe o nome do fornecedor";
const char* const kOrderNumberPrompt = "Filtro: Informe o número do pedido";
const char* const kReceiptNumberPrompt = "Filtro: Informe o número da entrada";
const char* const kNumberOrder = "Order By T17_NumEntrada  ";

} // namespace receipt_search

const TReceiptSearchKind kOrderAlterationSearch{
    "No. Pedido",
    receipt_search::kSupplierPrompt,
    receipt_search::kOrderNumberPrompt,
    "T17_DataPedido",
    {"T17_Exclusao   is     Null    and ", "T17_DataPedido is not Null    and ",
     "T17_Entrada    <>     True    and ", "T17_NumFornec = T08_NumFornec and "},
    "T17_NumEntrada  =  :p00  ",
    receipt_search::kNumberOrder};

const TReceiptSearchKind kOrderExclusionSearch{"No. Pedido",
                                               receipt_search::kSupplierPrompt,
                                               receipt_search::kOrderNumberPrompt,
                                               "T17_DataPedido",
                                               kOrderAlterationSearch.Selection,
                                               "T17_NumEntrada  =   :p00 ",
                                               receipt_search::kNumberOrder};

const TReceiptSearchKind kReceiptAlterationSearch{"No. Entrada",
                                                  receipt_search::kSupplierPrompt,
                                                  receipt_search::kReceiptNumberPrompt,
                                                  "T17_Data",
                                                  {"T17_Exclusao     is Null      and ",
                                                   "T17_Entrada       = True      and ",
                                                   "T17_NumFornec = T08_NumFornec and "},
                                                  "T17_NumEntrada  =   :p00 ",
                                                  receipt_search::kNumberOrder};

const TReceiptSearchKind kReceiptExclusionSearch{
    "No. Entrada",
    "Filtro: Filtro: Informe o nome do fornecedor",
    receipt_search::kReceiptNumberPrompt,
    "T17_Data",
    {"T17_Exclusao is Null and ", "T17_Entrada   = True and ", "T17_NumFornec = T08_NumFornec and "},
    "T17_NumEntrada   =   :p00 ",
    "Order By T17_NumEntrada   "};

const TReceiptSearchKind kOrderConversionSearch{
    "No. Pedido",
    receipt_search::kSupplierPrompt,
    receipt_search::kOrderNumberPrompt,
    "T17_DataPedido",
    {"T17_Exclusao   is     Null and ", "T17_Entrada    <>     True and ", "T17_DataPedido is not Null and ",
     "T17_NumFornec  = T08_NumFornec and "},
    "T17_NumEntrada  =  :p00  ",
    receipt_search::kNumberOrder};

const TReceiptSearchKind kConversionUndoSearch{
    "No. Pedido",
    receipt_search::kSupplierPrompt,
    receipt_search::kOrderNumberPrompt,
    "T17_DataPedido",
    {"T17_Entrada      =  True      and ", "T17_Exclusao     is Null      and ",
     "T17_DataPedido   is not Null  and ", "T17_NumFornec = T08_NumFornec and "},
    "T17_NumEntrada   =  :p00 ",
    receipt_search::kNumberOrder};

TReceiptSearch::TReceiptSearch(TListFormTemplate& form, const TReceiptSearchKind& kind)
    : Form_(form), Kind_(kind) {
  Form_.Label1->setText(QString::fromUtf8(kind.StartPrompt));
  RadioGroup1 = new TRadioGroup(Form_.Panel6, "RadioGroup1",
                                " Pesquisar por: ", {QString::fromUtf8(kind.NumberItem), "Fornecedor"}, 2);
  RadioGroup1->SetItemIndex(1);
  if (auto* row = qobject_cast<QBoxLayout*>(Form_.Panel6->layout()))
    row->addWidget(RadioGroup1);
  Form_.DBGrid1->SetColumns({{"T17_NumEntrada", QString::fromUtf8(kind.NumberItem), {}},
                             {kind.DateField, "Data", Qt::AlignCenter},
                             {"T08_Fornecedor", "Fornecedor", {}},
                             {"T17_Obs1", QString::fromUtf8("Observações"), {}}});
  QObject::connect(RadioGroup1, &TRadioGroup::Click, &Form_, [this] { Click(); });
}

void TReceiptSearch::Click() {
  Form_.Label1->setText(QString::fromUtf8(RadioGroup1->ItemIndex() == 0 ? Kind_.NumberPrompt
                                                                        : receipt_search::kSupplierPrompt));
  Form_.frFiltro->setFocus();
}

void TReceiptSearch::Filter() {
  Form_.DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, {"Select T17.*, T08.T08_Fornecedor, T08_NumFornec ", "  From T17_ENT1 T17, T08_FORN T08 ",
                    "Where "});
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
    query.SQL().Add("T08_Fornecedor like :p00 ");
    query.SQL().Add("Order By T08_Fornecedor  ");
    Param(query, 0).SetAsString("%" + text.toStdString() + "%");
  }
  Form_.LoadClientDS(query, "T17_NumEntrada");
}

} // namespace quendor
