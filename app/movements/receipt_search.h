#pragma once

// The search of the order and receipt lists (alteration, deletion, conversion and its undo): the key
// RadioGroup1 " Pesquisar por: " added to the list template's filter row (the document number or the
// supplier's name, the supplier chosen at start), the prompt that follows it, the result grid's
// columns and the search itself on the data module's Query2, whose selection lines tell which
// documents the window offers. The forms differ only in the data of TReceiptSearchKind. UI thread only.

#include <QString>
#include <initializer_list>
#include <vector>

namespace quendor {

class TListFormTemplate;
class TRadioGroup;

struct TReceiptSearchKind {
  const char* NumberItem;   // the first key, also the number column's title
  const char* StartPrompt;  // Label1 at start
  const char* NumberPrompt; // Label1 when the number is chosen
  const char* DateField;    // the date column
  std::vector<const char*> Selection;
  const char* NumberLine;
  const char* NumberOrder;
};

// The lists of the windows, by the form that shows them.
extern const TReceiptSearchKind kOrderAlterationSearch;   // TForm202
extern const TReceiptSearchKind kOrderExclusionSearch;    // TForm204
extern const TReceiptSearchKind kReceiptAlterationSearch; // TForm222
extern const TReceiptSearchKind kReceiptExclusionSearch;  // TForm224
extern const TReceiptSearchKind kOrderConversionSearch;   // TForm215
extern const TReceiptSearchKind kConversionUndoSearch;    // TForm217

class TReceiptSearch {
public:
  // Adds the key to `form`'s filter row, sets the prompt and the grid's columns, and binds the key's
  // click to Click. `kind` must outlive the form.
  TReceiptSearch(TListFormTemplate& form, const TReceiptSearchKind& kind);

  TRadioGroup* RadioGroup1;

  // RadioGroup1Click: the prompt of the chosen key; frFiltro takes the focus.
  void Click();
  // Hides the grid and lists the documents whose supplier's name contains the filter text (ordered by
  // supplier), or the one whose number is the filter text (a text that is no number finds nothing),
  // through the form's LoadClientDS, the current document kept.
  void Filter();

private:
  TListFormTemplate& Form_;
  const TReceiptSearchKind& Kind_;
};

} // namespace quendor
