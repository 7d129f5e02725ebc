#pragma once

// Which window each action of the main window opens, and how: as a tab (one per caption) or as a
// modal window created, shown and freed. Every form file registers its own actions with a static
// QUENDOR_REGISTER_FORM line, so the main window names no form it merely opens; the programs link the
// application whole, so no registration is dropped. UI thread only (registration runs before main).

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace quendor {

enum class TOpenAs { Tab, Modal };

// Makes the window; `mainWindow` is its parent for a modal window and null for a tab form (the tab
// takes it over).
using TFormFactory = std::function<std::unique_ptr<QWidget>(QWidget* mainWindow)>;

struct TFormEntry {
  TOpenAs OpenAs;
  TFormFactory Create;
};

// Returns true so a static initialiser can call it. A second registration of one action replaces the
// first.
bool RegisterForm(const QString& actionName, TOpenAs openAs, TFormFactory create);
// The entry of the action, or null when no form has registered it yet.
const TFormEntry* FindForm(const QString& actionName);

} // namespace quendor

#define QUENDOR_FORM_CONCAT2(a, b) a##b
#define QUENDOR_FORM_CONCAT(a, b) QUENDOR_FORM_CONCAT2(a, b)
// QUENDOR_REGISTER_FORM("CAD_Grupos_Inc", Tab, TForm100): the action opens a new TForm100 (whose
// constructor takes the parent widget).
#define QUENDOR_REGISTER_FORM(action, openAs, FormClass)                                                     \
  static const bool QUENDOR_FORM_CONCAT(kRegistered_, __COUNTER__) = ::quendor::RegisterForm(                \
      action, ::quendor::TOpenAs::openAs,                                                                    \
      [](QWidget* parent) -> std::unique_ptr<QWidget> { return std::make_unique<FormClass>(parent); })
