#pragma once

// The search of the issue lists (alteration, deletion, kit issue alteration): the key RadioGroup1
// " Pesquisar por: " added to the list template's filter row (the issue's number or its cost centre's
// name, the cost centre chosen at start), the prompt that follows it, the result grid's columns and the
// search itself on the data module's Query2, whose statement tells which issues the window offers. The
// forms differ only in the data of TIssueSearchKind. UI thread only.

#include <QString>
#include <vector>

namespace quendor {

class TListFormTemplate;
class TRadioGroup;

struct TIssueSearchKind {
  // The statement up to its last "and ", before the filter line.
  std::vector<const char*> Statement;
  const char* NumberLine;
  const char* NumberOrder;
};

// The lists of the windows, by the form that shows them.
extern const TIssueSearchKind kIssueAlterationSearch;    // TForm272: issues with an item entered by itself
extern const TIssueSearchKind kIssueKitAlterationSearch; // TForm292: issues with a kit item
extern const TIssueSearchKind kIssueExclusionSearch;     // TForm274: every live issue

class TIssueSearch {
public:
  static constexpr int kPorNumero = 0;
  static constexpr int kPorCentroCusto = 1;

  // Adds the key to `form`'s filter row, sets the prompt and the grid's columns, and binds the key's
  // click to Click. `kind` must outlive the form.
  TIssueSearch(TListFormTemplate& form, const TIssueSearchKind& kind);

  TRadioGroup* RadioGroup1;

  // RadioGroup1Click: the prompt of the chosen key; frFiltro takes the focus.
  void Click();
  // Hides the grid and lists the issues whose cost centre's name contains the filter text (by cost
  // centre, the newest issue first), or the one whose number is the filter text (a text that is no
  // number searches for issue 0, which finds nothing), through the form's LoadClientDS, the current
  // issue kept.
  void Filter();

private:
  TListFormTemplate& Form_;
  const TIssueSearchKind& Kind_;
};

} // namespace quendor
