/*
 * Edits one user's denied functions as a tree of marks. The constructor builds the nodes from
 * DeniedFunctionsMenu, the first show loads the stored texts and marks the nodes that match,
 * clicks change the marks, and OK saves the marked texts. A node's displayed text is also its key
 * in storage, so loading and saving depend on both sides using the same form of it. The mark lives
 * in the node itself, so no separate list has to be kept in step with the tree.
 */
#include "app/core/Prog066.h"

#include "app/core/data_module.h"
#include "app/core/denied_functions.h"
#include "app/core/template_support.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace quendor {

namespace {

// Qt leaves the roles from UserRole upward to applications, so the mark cannot collide with the
// text or the check state in the same column.
constexpr int kMarkRole = Qt::UserRole;

// The node's mark and the check mark that shows it.
void SetMark(QTreeWidgetItem* node, int mark) {
  node->setData(0, kMarkRole, mark);
  node->setCheckState(0, mark == 1 ? Qt::Checked : Qt::Unchecked);
}

// Recurses through the menu, with a null parent standing for the top level. An ampersand is
// dropped from the caption, so "&Vendas" would become "Vendas", and that cleaned text is what gets
// saved and compared.
void AddNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<TDeniedMenuItem>& items) {
  for (const TDeniedMenuItem& item : items) {
    if (item.Caption == "-")
      continue; // a separator of the menu
    QString text = item.Caption;
    text.remove('&');
    auto* node = parent != nullptr ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
    // The mark changes only by the click rules, never by the check box alone.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Every node gets a mark here, so Selecionado reads a real 0 or 1 even before the stored list
    // is loaded.
    SetMark(node, 0);
    AddNodes(node, tree, item.Items);
  }
}

void UnmarkSubtree(QTreeWidgetItem* node) {
  SetMark(node, 0);
  for (int i = 0; i < node->childCount(); ++i)
    UnmarkSubtree(node->child(i));
}

// Every node in tree order: each area, then its functions.
void ForEachNode(QTreeWidgetItem* node, const std::function<void(QTreeWidgetItem*)>& act) {
  act(node);
  for (int i = 0; i < node->childCount(); ++i)
    ForEachNode(node->child(i), act);
}

void ForEachNode(const QTreeWidget* tree, const std::function<void(QTreeWidgetItem*)>& act) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    ForEachNode(tree->topLevelItem(i), act);
}

} // namespace

// User_ is a copy of the number, so a later change of vConsulta1 while the window is open cannot
// redirect the save to another user.
TForm066::TForm066(QWidget* parent) : QDialog(parent), User_(DM().vConsulta1) {
  setObjectName("Form066");
  setWindowTitle(QString::fromUtf8("Marque somente as opções que o usuário NÃO pode acessar"));

  TreeMenu_ = new QTreeWidget(this);
  TreeMenu_->setObjectName("TreeMenu");
  TreeMenu_->setHeaderHidden(true);
  TreeMenu_->setColumnCount(1);
  TreeMenu_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TreeMenu_->setMinimumSize(460, 480);
  AddNodes(nullptr, TreeMenu_, DeniedFunctionsMenu());
  TreeMenu_->expandAll();
  TreeMenu_->scrollToTop();

  BotaoOK_ = TemplateButton(this, "BotaoOK", "OK", QString::fromUtf8("Efetiva a gravação."));
  BotaoFechar_ = TemplateButton(this, "BotaoFechar", "Fechar");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BotaoOK_);
  buttons->addStretch();
  buttons->addWidget(BotaoFechar_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TreeMenu_, 1);
  layout->addLayout(buttons);

  connect(TreeMenu_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { TreeMenuClick(node); });
  connect(BotaoOK_, &QPushButton::clicked, this, &TForm066::BotaoOKClick);
  connect(BotaoFechar_, &QPushButton::clicked, this, &QDialog::reject);
}

int TForm066::Selecionado(const QTreeWidgetItem* node) {
  return node->data(0, kMarkRole).toInt();
}

QStringList TForm066::MarkedTexts() const {
  QStringList texts;
  ForEachNode(TreeMenu_, [&texts](QTreeWidgetItem* node) {
    if (Selecionado(node) == 1)
      texts << node->text(0);
  });
  return texts;
}

void TForm066::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window. Loaded_ also covers a hide and show by the program, since a second load would
  // overwrite marks not yet saved.
  if (!event->spontaneous() && !Loaded_) {
    Loaded_ = true;
    FormShow();
  }
}

void TForm066::FormShow() {
  QSet<QString> stored;
  try {
    for (const QString& text : LoadDeniedFunctions(User_))
      stored.insert(text);
  } catch (const std::exception& error) {
    DM().MyMessage(DatabaseQueryMessage(error), "OK", platform::TDialogType::Error, this);
  }
  // Exact texts only: a stored text that names no node any more marks nothing (and goes at the next
  // save).
  ForEachNode(TreeMenu_,
              [&stored](QTreeWidgetItem* node) { SetMark(node, stored.contains(node->text(0)) ? 1 : 0); });
  TreeMenu_->viewport()->update();
}

// Marking goes upward and unmarking goes downward. With an area A holding B and C, a click on B
// marks B and A; a click on B again clears B alone and leaves A marked; a click on A then clears A
// and all below it. Clicking an unmarked A marks A but not B or C.
void TForm066::TreeMenuClick(QTreeWidgetItem* node) {
  if (node == nullptr)
    return;
  if (Selecionado(node) == 0) {
    // Denying a function marks the areas it belongs to.
    for (QTreeWidgetItem* up = node; up != nullptr; up = up->parent())
      SetMark(up, 1);
  } else if (node->childCount() > 0) {
    UnmarkSubtree(node);
  } else {
    SetMark(node, 0);
  }
  TreeMenu_->viewport()->update();
}

void TForm066::BotaoOKClick() {
  try {
    SaveDeniedFunctions(User_, MarkedTexts());
  } catch (const std::exception&) {
    DM().MyMessage(QString::fromUtf8("Ocorreu um erro na gravação dos dados. Tente novamente."), "OK",
                   platform::TDialogType::Information, this);
    // The window stays open with its marks untouched, so the user can press OK again.
    return;
  }
  DM().MyMessage(QString::fromUtf8("As alterações nas permissões estarão disponíveis na próxima vez que você "
                                   "entrar no programa."),
                 "OK", platform::TDialogType::Information, this);
  accept();
}

} // namespace quendor
