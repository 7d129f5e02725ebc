#pragma once

// Small pieces the form templates share: key preview (the form hears a key before the control that has
// the focus), Enter as Tab switched off while a grid has the focus, and the templates' push buttons.
// UI thread only; every hook is a child object of the widget it serves and goes with it.

#include "platform/ui/enter_as_tab.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QString>
#include <functional>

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

} // namespace quendor
