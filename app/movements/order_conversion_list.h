#pragma once

// TOrderConversionList: the tabs that convert a purchase order into a goods receipt (TForm215) and undo
// a conversion (TForm217), on the conversion list: the documents the tab offers are searched by number
// or supplier (TDocumentListSearch), and the current one's stored items (T18_ENT2) are shown beneath. The
// descendant's BotaoExcluiClick acts through its own TContrT17_ENTR on the stored document. UI thread
// only.

#include "app/movements/document_conversion_list.h"
#include "app/movements/receipt_search.h"

namespace quendor {

class TOrderConversionList : public TDocumentConversionList {
  Q_OBJECT
public:
  TDocumentListSearch Search;

  void RadioGroup1Click() { Search.Click(); }

protected:
  // `kind`: the documents offered; `items`: the item statement and columns; `caption` and `hint`: the
  // action button's.
  TOrderConversionList(QWidget* parent, const TDocumentListSearchKind& kind, const TConversionItems& items,
                       const QString& caption, const QString& hint);

  void Filter() override { Search.Filter(); }
};

// The item lists of TForm215 and TForm217, which differ in the line that names the document.
extern const TConversionItems kOrderConversionItems;
extern const TConversionItems kConversionUndoItems;

} // namespace quendor
