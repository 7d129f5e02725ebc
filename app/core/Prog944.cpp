/*
 * Builds a list screen with a delete button and carries a deletion from the click or key press to
 * the refreshed list. Both routes end in the virtual BotaoExcluiClick, where a descendant can hand
 * its own deletion callback to ExcluiCurrentRow. That method first has CurrentRowForExclusion
 * settle ClientDS1 on a row.
 */
#include "app/core/Prog944.h"

#include "app/core/data_module.h"
#include "app/core/template_support.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quendor {

TForm944::TForm944(QWidget* parent) : TListFormTemplate(parent) {
  setObjectName("Form944");
  setWindowTitle(QString::fromUtf8("Modelo de Cadastramento - Exclusão"));

  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  BotaoExclui = TemplateButton(Panel1, "BotaoExclui", "Exclui", "Exclui registro selecionado.");
  BotaoFechar = TemplateButton(Panel1, "BotaoFechar", "Fechar");
  auto* buttons = new QHBoxLayout(Panel1);
  buttons->addWidget(BotaoExclui);
  buttons->addStretch();
  buttons->addWidget(BotaoFechar);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel6);
  layout->addWidget(ListArea, 1);
  layout->addWidget(Panel1);

  // The lambda makes a virtual call at click time, so a descendant's override runs although this
  // constructor makes the connection.
  connect(BotaoExclui, &QPushButton::clicked, this, [this] { BotaoExcluiClick(); });
  connect(BotaoFechar, &QPushButton::clicked, this, [this] { BotaoFecharClick(); });
}

bool TForm944::CurrentRowForExclusion() {
  // Must precede the Eof test, or a list standing past its last row would be refused although it
  // has rows.
  StepBackOntoLastRow(ClientDS1);
  if (ClientDS1.Active() && !ClientDS1.Eof())
    return true;
  DM().MyMessage(QString::fromUtf8("Não há registro selecionado para ser excluído."), "OK",
                 platform::TDialogType::Error, this);
  frFiltro->setFocus();
  return false;
}

void TForm944::ActivateList() {
  if (!DM().vProgramaAberto)
    return;
  if (!DBGrid1->isHidden())
    BotaoFiltrarClick();
  else
    frFiltro->setFocus();
}

void TForm944::ExcluiCurrentRow(const std::function<bool(QString& message)>& remove,
                                platform::TDialogType confirmType, const std::function<bool()>& allowed) {
  if (DBGrid1->isHidden() || !CurrentRowForExclusion())
    return;
  if (allowed && !allowed())
    return;
  if (DM().MyMessage(QString::fromUtf8("Confirma a exclusão ?"), "YesNo", confirmType, this) !=
      platform::kResultYes) {
    DBGrid1->setFocus();
    return;
  }
  QString message;
  // The search comes before the message, so the list is already refreshed when the box opens; a
  // failed removal skips the search but still shows its message.
  if (remove(message))
    BotaoFiltrarClick();
  DM().MyMessage(message, "OK", platform::TDialogType::Information, this);
  frFiltro->setFocus();
}

void TForm944::DBGrid1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  TListFormTemplate::DBGrid1KeyDown(key, modifiers);
  // Only Ctrl is tested, so Shift+Del also starts a deletion.
  if (key == Qt::Key_Delete && !(modifiers & Qt::ControlModifier))
    BotaoExcluiClick();
}

} // namespace quendor
