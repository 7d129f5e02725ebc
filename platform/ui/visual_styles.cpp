/*
 * Keeps a table of colour sets and builds a style sheet from the one chosen. ApplyVisualStyle
 * checks the position, sets the sheet on the application and records the position in g_current,
 * which CurrentVisualStyle returns.
 */
#include "platform/ui/visual_styles.h"

#include <QApplication>

namespace platform {
namespace {

// One row of the table. Callers address rows by position, so inserting or reordering rows changes
// which style a stored number means.
struct TStyle {
  const char* Name;
  const char* Window;    // window and panel background
  const char* Text;      // text on it
  const char* Base;      // edits and grids
  const char* Highlight; // selection, active tab
  const char* Button;    // buttons and headers
};

// Position 0 is the default look and carries no sheet.
const TStyle kStyles[] = {
    {"Padrão", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Amakrits", "#2b2f33", "#e6e6e6", "#3a3f44", "#c9862b", "#454b52"},
    {"Aqua Graphite", "#d9dde2", "#1e1e1e", "#ffffff", "#6d7f93", "#c3c9d1"},
    {"Aqua Light Slate", "#e4e9ef", "#1b2430", "#ffffff", "#3d7ab8", "#cdd6e0"},
    {"Cyan Night", "#1d2630", "#d7eef5", "#26323e", "#1fa3c4", "#2f3d4b"},
    {"Luna", "#ece9d8", "#000000", "#ffffff", "#316ac5", "#d6dff7"},
    {"Onyx Blue", "#20252d", "#dfe6ee", "#2a313b", "#3b6fb6", "#343d49"},
    {"Smokey Quartz Kamri", "#4a4542", "#f0ebe6", "#57514d", "#a8745a", "#625b56"},
    {"Turquoise Gray", "#d7dcdc", "#1f2a2a", "#f4f6f6", "#2f9c95", "#bfc8c8"},
};
// Nine rows, so valid positions run from 0 to 8.
constexpr int kStyleCount = sizeof kStyles / sizeof kStyles[0];

int g_current = 0;

} // namespace

const QStringList& VisualStyleNames() {
  static const QStringList names = [] {
    QStringList list;
    for (const TStyle& style : kStyles)
      list << QString::fromUtf8(style.Name);
    return list;
  }();
  return names;
}

QString VisualStyleSheet(int index) {
  // Position 0 leaves here too, so its null colours never reach the sheet below.
  if (index <= 0 || index >= kStyleCount)
    return QString();
  const TStyle& s = kStyles[index];
  // The colours fill the markers by position, and a marker may repeat: for position 5, %2 becomes
  // #000000 and %4 becomes #316ac5 wherever they stand.
  return QString(
             "QWidget { background-color: %1; color: %2; }\n"
             "QLineEdit, QAbstractSpinBox, QComboBox, QAbstractItemView { background-color: %3; color: %2; "
             "selection-background-color: %4; }\n"
             "QPushButton, QToolButton, QHeaderView::section { background-color: %5; color: %2; }\n"
             "QTabBar::tab:selected { background-color: %4; }\n")
      .arg(s.Window, s.Text, s.Base, s.Highlight, s.Button);
}

bool ApplyVisualStyle(int index) {
  if (index < 0 || index >= kStyleCount)
    return false;
  // Position 0 sets an empty sheet, which removes that of an earlier style.
  qApp->setStyleSheet(VisualStyleSheet(index));
  g_current = index;
  return true;
}

int CurrentVisualStyle() {
  return g_current;
}

} // namespace platform
