#pragma once

// TForm066, "Marque somente as opções que o usuário NÃO pode acessar": the editor of one user's denied
// functions (the user numbered TDM::vConsulta1 when the window is created). TreeMenu shows every
// function the editor offers, by area, with a check mark on each denied one; the marks are loaded
// from T02_ACES when the window is shown and written back by OK, which replaces the user's whole list
// in one transaction and closes the window. A click on a node marks it with all its areas, or unmarks
// it with everything under it. Esc and BotaoFechar close without saving. Shown modally; UI thread only.

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quendor {

class TForm066 : public QDialog {
  Q_OBJECT
public:
  explicit TForm066(QWidget* parent);

  QTreeWidget* TreeMenu() const { return TreeMenu_; }
  // The texts of the marked nodes, in tree order.
  QStringList MarkedTexts() const;

  // A node's mark: 1 denied, 0 not.
  static int Selecionado(const QTreeWidgetItem* node);

  void TreeMenuClick(QTreeWidgetItem* node);
  void BotaoOKClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormShow();

  QTreeWidget* TreeMenu_;
  QPushButton* BotaoOK_;
  QPushButton* BotaoFechar_;
  int User_;
  bool Loaded_ = false;
};

} // namespace quendor
