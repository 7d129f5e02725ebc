#pragma once

// TRequisitionConversionList: the tabs that convert a requisition into an issue (TForm265) and undo a
// conversion (TForm267), on the conversion list: the documents the tab offers are searched by number
// or employee (TDocumentListSearch), and the current one's stored items (T20_SAI2) are shown beneath.
// The descendant's BotaoExcluiClick acts through its own TContrT19_SAID on the stored document. UI
// thread only.

#include "app/movements/document_conversion_list.h"
#include "app/movements/requisition_search.h"

namespace quendor {

// The item lists of the two tabs.
extern const TConversionItems kRequisitionConversionItems; // TForm265
extern const TConversionItems kRequisitionUndoItems;       // TForm267

class TRequisitionConversionList : public TDocumentConversionList {
  Q_OBJECT
public:
  TDocumentListSearch Search;

  void RadioGroup1Click() { Search.Click(); }

protected:
  // `kind`: the documents offered; `items`: the item statement and columns; `caption` and `hint`: the
  // action button's ("Converte", "Desfaz"), as on the order conversion tabs.
  TRequisitionConversionList(QWidget* parent, const TDocumentListSearchKind& kind,
                             const TConversionItems& items, const QString& caption, const QString& hint);

  void Filter() override { Search.Filter(); }
};

} // namespace quendor
