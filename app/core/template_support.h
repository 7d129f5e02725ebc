#pragma once

// Small pieces the form templates share: key preview (the form hears a key before the control that has
// the focus), Enter as Tab switched off while a grid has the focus, the templates' push buttons, the
// centring of a dialog on the main window and the step back onto a result's last row. UI thread only;
// every hook is a child object of the widget it serves and goes with it.

#include "platform/data/dataset.h"
#include "platform/ui/enter_as_tab.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QString>
#include <functional>
#include <initializer_list>

class QGroupBox;
class QHBoxLayout;

namespace quendor {

// From now on every key pressed in `form` or in one of its controls (controls of other windows, such
// as a dialog the form opened, excluded) reaches `handler` before the control; when it returns true
// the key goes no further.
void PreviewKeys(QWidget* form, std::function<bool(QKeyEvent&)> handler);

// `enterAsTab` is off while `grid` has the focus and on again when the grid loses it.
void EnterAsTabOffWhileFocused(platform::TEnterAsTab* enterAsTab, QWidget* grid);

// A push button named `name` with its caption and hint. Enter pressed on it clicks it, as Space does.
QPushButton* TemplateButton(QWidget* parent, const QString& name, const QString& text,
                            const QString& hint = QString());

// Places a form's input group `box` in `panel`: it grows with the panel's width (a small margin of the
// panel on each side) and stands centred in its height at the height its fields want.
void PlaceInputGroup(QWidget* panel, QGroupBox* box);
// The input group placed above also takes the panel's whole height (its fields hold a grid).
void LetInputGroupFillHeight(QGroupBox* box);

// A row of `buttons` pushed to the right, as the foot of a window lays them out.
QHBoxLayout* RightButtonRow(std::initializer_list<QWidget*> buttons);

// Moves `window` so that its frame is centred on the main window's; returns false (and leaves it where it
// is) when there is no data module or no main window yet.
bool CentreOnMainWindow(QWidget* window);

// A dataset moved past its last row stands on that row again: one row back and, unless that reached the
// beginning (a one-row dataset), forward again, since Last() would leave it at its end. A failing step
// leaves the dataset where it stands. An inactive dataset, or one not at its end, is left alone.
void StepBackOntoLastRow(platform::TDataSet& dataSet);

} // namespace quendor
