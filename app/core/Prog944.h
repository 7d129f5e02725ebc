#pragma once

// TForm944, "Modelo de Cadastramento - Exclusão": the template of the exclusion screens (and of the
// conversion screens): the filter row and the result grid of TListFormTemplate, with BotaoExclui and
// BotaoFechar in Panel1 at the bottom. Del (without Ctrl) in the grid runs the form's BotaoExcluiClick,
// as a click on BotaoExclui does. A descendant replaces BotaoFiltrarClick (its search), BotaoExcluiClick
// (confirm, delete, refresh; it calls this template's first) and, when it needs one, FormActivate.
// UI thread only.

#include "app/core/list_form_template.h"
#include "platform/ui/message_box.h"

#include <functional>

namespace quendor {

class TForm944 : public TListFormTemplate {
  Q_OBJECT
public:
  explicit TForm944(QWidget* parent = nullptr);

  QFrame* Panel1;
  QPushButton* BotaoExclui;
  QPushButton* BotaoFechar;

  // Nothing here: the descendant's confirm, delete and refresh.
  virtual void BotaoExcluiClick() {}

  // What every descendant's BotaoExcluiClick checks before it asks: a list standing past its last row
  // is moved back onto that row (it acts on it). When ClientDS1 still has no current row, shows "Não há
  // registro selecionado para ser excluído.", focuses frFiltro and returns false.
  bool CurrentRowForExclusion();

protected:
  // Del without Ctrl runs BotaoExcluiClick.
  void DBGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) override;

  // A descendant's FormActivate: nothing until the program is open; then a shown list is searched
  // again, else frFiltro takes the focus.
  void ActivateList();
  // A descendant's BotaoExcluiClick: nothing while the grid is hidden or CurrentRowForExclusion
  // refuses; then `allowed` (when given) may refuse with its own message; then "Confirma a exclusão ?"
  // of `confirmType`, whose No sends the focus back to the grid. On Yes, `remove` deletes the current
  // row and puts the controller's message into its argument; a deletion searches the list again. The
  // message is shown and frFiltro takes the focus.
  void ExcluiCurrentRow(const std::function<bool(QString& message)>& remove,
                        platform::TDialogType confirmType = platform::TDialogType::Confirmation,
                        const std::function<bool()>& allowed = {});
};

} // namespace quendor
