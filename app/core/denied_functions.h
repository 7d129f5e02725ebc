#pragma once

// A user's denied functions: the rows of T02_ACES, one per function the user may NOT use, named by the
// caption of its main-window action (the main window greys those actions out at the next login), and
// the menu of functions the editor offers, by area.
//
// The menu is the editor's own copy, not the live ribbon: some actions stand in two areas, some in
// none (those cannot be denied), and area entries are stored too when marked. UI thread only; the
// table routines use the data module's Query0 and throw the engine's failures.

#include <QString>
#include <QStringList>
#include <vector>

namespace quendor {

// One entry of the editor's menu: its caption and, for an area, its functions.
struct TDeniedMenuItem {
  QString Caption;
  std::vector<TDeniedMenuItem> Items;
};

// The areas in the editor's order, each with its functions; captions are the main window's action
// captions, or an area's own caption.
const std::vector<TDeniedMenuItem>& DeniedFunctionsMenu();

// The texts stored for `user`, in table order.
QStringList LoadDeniedFunctions(int user);

// Replaces every row of `user` by one row per text of `captions` (access "N"), in one transaction.
void SaveDeniedFunctions(int user, const QStringList& captions);

} // namespace quendor
