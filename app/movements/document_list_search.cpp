/*
 * Builds and runs a list search by number or by name. The chosen key decides the prompt and which
 * filter and order lines complete the kind's statement before the form loads the result.
 */
#include "app/movements/document_list_search.h"

#include "app/core/data_module.h"
#include "app/core/list_form_template.h"
#include "app/core/scratch_query.h"
#include "app/registers/radio_group.h"

#include <QBoxLayout>

namespace quendor {

TDocumentListSearch::TDocumentListSearch(TListFormTemplate& form, const TDocumentListSearchKind& kind)
    : Form_(form), Kind_(kind) {
  Form_.Label1->setText(QString::fromUtf8(kind.StartPrompt));
  RadioGroup1 = new TRadioGroup(Form_.Panel6, "RadioGroup1", " Pesquisar por: ",
                                {QString::fromUtf8(kind.NumberItem), QString::fromUtf8(kind.NameItem)}, 2);
  RadioGroup1->SetItemIndex(1);
  if (auto* row = qobject_cast<QBoxLayout*>(Form_.Panel6->layout()))
    row->addWidget(RadioGroup1);
  Form_.DBGrid1->SetColumns(kind.Columns);
  // Connected after the index is set, so that choosing the name at start cannot replace
  // StartPrompt or move the focus.
  QObject::connect(RadioGroup1, &TRadioGroup::Click, &Form_, [this] { Click(); });
}

void TDocumentListSearch::Click() {
  Form_.Label1->setText(
      QString::fromUtf8(RadioGroup1->ItemIndex() == 0 ? Kind_.NumberPrompt : Kind_.NamePrompt));
  Form_.frFiltro->setFocus();
}

void TDocumentListSearch::Filter() {
  Form_.DBGrid1->hide();
  qorvan::TQORVANQuery& query = DM().Query2();
  FillQuery(query, Kind_.Statement);
  const QString text = Form_.frFiltro->text();
  if (RadioGroup1->ItemIndex() == 0) {
    query.SQL().Add(Kind_.NumberLine);
    query.SQL().Add(Kind_.NumberOrder);
    bool number = false;
    // " 12 " gives 12, while "12a" or a number too large for an int gives 0.
    const int value = text.trimmed().toInt(&number);
    Param(query, 0).SetAsInteger(number ? value : 0);
  } else {
    query.SQL().Add(Kind_.NameLine);
    query.SQL().Add(Kind_.NameOrder);
    // "ana" becomes "%ana%"; an empty filter becomes "%%", which matches every name that is not
    // null.
    Param(query, 0).SetAsString("%" + text.toStdString() + "%");
  }
  Form_.LoadClientDS(query, Kind_.KeyField);
}

} // namespace quendor
