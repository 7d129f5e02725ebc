#pragma once

// The search of the requisition lists (alteration, deletion, conversion into an issue and its undo):
// the key RadioGroup1 " Pesquisar por: " added to the list template's filter row (the requisition's
// number or the employee's name, the employee chosen at start), the prompt that follows it, the result
// grid's columns and the search itself on the data module's Query2, whose selection lines tell which
// documents the window offers. The forms differ only in the data of TRequisitionSearchKind. UI thread
// only.

#include <QString>
#include <vector>

namespace quendor {

class TListFormTemplate;
class TRadioGroup;

struct TRequisitionSearchKind {
  const char* NumberItem;     // the first key, "No. Requisição" or "Requisição"
  const char* EmployeeColumn; // the employee column's title
  const char* FromLine;       // the statement's From line
  std::vector<const char*> Selection;
  const char* NumberLine;
  const char* NumberOrder;
  const char* NameLine;
  const char* NameOrder;
};

// The lists of the windows, by the form that shows them.
extern const TRequisitionSearchKind kRequisitionAlterationSearch; // TForm252
extern const TRequisitionSearchKind kRequisitionExclusionSearch;  // TForm254
extern const TRequisitionSearchKind kRequisitionConversionSearch; // TForm265
extern const TRequisitionSearchKind kRequisitionUndoSearch;       // TForm267

class TRequisitionSearch {
public:
  // Adds the key to `form`'s filter row, sets the prompt and the grid's columns, and binds the key's
  // click to Click. `kind` must outlive the form.
  TRequisitionSearch(TListFormTemplate& form, const TRequisitionSearchKind& kind);

  TRadioGroup* RadioGroup1;

  // RadioGroup1Click: the prompt of the chosen key; frFiltro takes the focus.
  void Click();
  // Hides the grid and lists the documents whose employee's name contains the filter text (ordered by
  // employee), or the one whose number is the filter text (a text that is no number finds nothing),
  // through the form's LoadClientDS, the current document kept.
  void Filter();

private:
  TListFormTemplate& Form_;
  const TRequisitionSearchKind& Kind_;
};

} // namespace quendor
