/*
 * Adds a choice of search key to a list form and runs the loan search for it. The TLoanSearchKind
 * given at construction fixes the first part of the SQL, while the radio group decides the
 * condition and order that complete it. Click changes just the prompt and the focus; Filter reads
 * the key and the text afresh and hands the filled query to the form.
 */
#include "app/movements/loan_search.h"

#include "app/core/data_module.h"
#include "app/core/list_form_template.h"
#include "app/core/scratch_query.h"
#include "app/registers/radio_group.h"

#include <QBoxLayout>
#include <string>

namespace quendor {
namespace {

const char* const kLoanSearchEmployeePrompt = "Filtro: Informe o funcionário";

// The first line of the search of `kind`, up to the filter that follows it.
std::string LoanSearchHead(const TLoanSearchKind& kind) {
  // Both heads end in "and", so a condition has to follow. The outer join keeps loans whose
  // employee row is missing.
  if (kind.AllLoans)
    return "Select T21.*, T16_Funcionario, T16_NumFunc From T21_EMP1 T21 Left outer join T16_FUNC on "
           "T16_NumFunc = T21_NumFunc Where T21_Exclusao is Null and";
  // The join with T22_EMP2 yields a row per matching item, and Distinct brings a loan with three
  // such items back to one row. The kit and still-out conditions test the same item row, so a loan
  // whose kit items are all back is not listed for kits because a single item is out.
  return std::string("Select Distinct T21.*, T16_Funcionario, T16_NumFunc From T21_EMP1 T21, T16_FUNC, "
                     "T22_EMP2 Where T21_Exclusao is Null and ") +
         (kind.ItemsOut ? "T22_Devolucao is Null and " : "") +
         "T21_NumFunc = T16_NumFunc and T21_NumEmprest = T22_NumEmprest and T22_NumKit " +
         (kind.KitItems ? "> 0" : "= 0") + " and";
}

} // namespace

TLoanSearch::TLoanSearch(TListFormTemplate& form, TLoanSearchKind kind)
    : Form_(form), Kind_(std::move(kind)) {
  RadioGroup1 = new TRadioGroup(Form_.Panel6, "RadioGroup1", " Pesquisar por: ",
                                {QString::fromUtf8("No. Emprést."), QString::fromUtf8("Funcionário")}, 1);
  // The key is set before the click is connected, so Click does not run during construction; the
  // prompt is therefore set by hand.
  RadioGroup1->SetItemIndex(kPorFuncionario);
  Form_.Label1->setText(QString::fromUtf8(kLoanSearchEmployeePrompt));
  if (auto* row = qobject_cast<QBoxLayout*>(Form_.Panel6->layout()))
    row->insertWidget(0, RadioGroup1);
  Form_.DBGrid1->SetColumns({{"T21_NUMEMPREST", Kind_.NumberTitle, {}},
                             {"T21_DATA", "Data", Qt::AlignCenter},
                             {"T16_FUNCIONARIO", QString::fromUtf8("Funcionário"), {}},
                             {"T21_OBS1", QString::fromUtf8("Observações"), {}}});
  // The lambda keeps this object's address, so the search must not be moved or copied while
  // connected. Using the form as context ends the connection when the form is destroyed.
  QObject::connect(RadioGroup1, &TRadioGroup::Click, &Form_, [this] { Click(); });
}

void TLoanSearch::Click() {
  Form_.Label1->setText(RadioGroup1->ItemIndex() == kPorNumero
                            ? Kind_.NumberPrompt
                            : QString::fromUtf8(kLoanSearchEmployeePrompt));
  Form_.frFiltro->setFocus();
}

void TLoanSearch::Filter() {
  Form_.DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  const QString text = Form_.frFiltro->text();
  if (RadioGroup1->ItemIndex() == kPorNumero) {
    FillQuery(query, {LoanSearchHead(Kind_), "T21_NumEmprest = :p00 Order By T21_NumEmprest"});
    // A text that is no number searches for loan 0, which finds nothing.
    Param(query, 0).SetAsInteger(text.trimmed().toInt());
  } else {
    // The text is matched as typed, without trimming; an empty one becomes "%%", which matches any
    // name that is not null.
    FillQuery(query, {LoanSearchHead(Kind_),
                      "T16_Funcionario like :p00 Order By T16_Funcionario, T21_NumEmprest DESC"});
    Param(query, 0).SetAsString("%" + text.toStdString() + "%");
  }
  Form_.LoadClientDS(query, "T21_NumEmprest");
}

} // namespace quendor
