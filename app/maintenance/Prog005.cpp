/*
 * Shows a dialog that asks whether a newer release exists and reports the answer, without
 * downloading anything. The constructor builds the notes and buttons and takes the address to ask;
 * the OK handler runs the check and chooses a message. The same handler also serves a form that
 * was never shown, and its visibility decides how much the user is told.
 */
#include "app/maintenance/Prog005.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/product_info.h"
#include "app/core/template_support.h"
#include "app/maintenance/update_check.h"
#include "platform/ui/wait_cursor.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("SIS_Atualiza", Modal, TForm005);

namespace {

// Each entry is one line of the memo, so longer sentences are broken by hand across two entries,
// and empty entries make the gaps.
QStringList NoteLines() {
  return {QString::fromUtf8("LEIA COM ATENÇÃO"),
          "",
          QString::fromUtf8("Esta opção verifica se existe uma nova versão deste software"),
          QString::fromUtf8("e pergunta antes de qualquer atualização."),
          QString::fromUtf8("A atualização altera somente o programa, nunca os seus dados."),
          QString::fromUtf8("É necessária uma conexão com a internet."),
          QString::fromUtf8("Não execute esta operação enquanto outro computador"),
          QString::fromUtf8("estiver utilizando o programa."),
          QString::fromUtf8("Uma vez iniciada, a operação não deve ser cancelada."),
          QString::fromUtf8("Faça antes uma cópia de segurança (backup) dos dados."),
          QString::fromUtf8("Pode ser necessário desativar o antivírus durante a operação."),
          QString::fromUtf8("Nunca substitua a atualização por uma reinstalação do programa."),
          "",
          QString::fromUtf8("Dúvidas: ") + kMakerEmail};
}

} // namespace

// The address is fetched once here and kept in vEndereco, so each check made by this form asks the
// same place.
TForm005::TForm005(QWidget* parent) : QDialog(parent), vEndereco(UpdateInfoAddress()) {
  setObjectName("Form005");
  setWindowTitle(QString::fromUtf8("Atualização do Software"));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setStyleSheet("QPlainTextEdit { background: #FFFFE1; }");
  SetCentredLines(Memo1, NoteLines());
  auto* after = new QLabel(
      QString::fromUtf8("Execute a opção \"Reordenar Arquivos\" assim que concluir esta operação."), this);
  after->setObjectName("Label1");

  BotaoOK = TemplateButton(this, "BotaoOK", "OK",
                           "Clique aqui para verificar se existe alguma atualização para este software");
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar", "Fechar");
  auto* buttons = RightButtonRow({BotaoOK, BotaoFechar});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1);
  layout->addWidget(after);
  layout->addLayout(buttons);
  resize(520, 400);
  // Comes after resize because the position is worked out from the frame's size: with the main
  // window centred at x = 800, a frame 520 wide starts at about 540.
  CentreOnMainWindow(this);

  connect(BotaoOK, &QPushButton::clicked, this, &TForm005::BotaoOKClick);
  connect(BotaoFechar, &QPushButton::clicked, this, &QDialog::close);
}

// The check runs to its end within this call, so the dialog does not react to the user until the
// result is back.
void TForm005::BotaoOKClick() {
  TUpdateCheckResult result;
  {
    // The inner block ends the wait cursor's life before any message box opens.
    platform::TWaitCursor hourglass;
    result = CheckForUpdate(vEndereco);
  }
  // On a hidden form, an up-to-date program and a failed connection both pass without a message,
  // and the return skips the close at the end.
  if (!isVisible()) {
    // The weekly run's silent check: a word only when there is something to do.
    if (result.Status == TUpdateStatus::Newer)
      DM().MyMessage(QString::fromUtf8("Já se encontra disponível uma nova atualização para esta versão.\r"
                                       "Utilize a opção <Atualiza Programa> para realizar esta operação."),
                     "OK", platform::TDialogType::Information, this);
    return;
  }
  switch (result.Status) {
  case TUpdateStatus::Newer:
    // Nothing is downloaded: the user learns that a newer release exists.
    DM().MyMessage(QString::fromUtf8("Já se encontra disponível uma nova atualização para esta versão."),
                   "OK", platform::TDialogType::Information, this);
    break;
  case TUpdateStatus::Same:
    DM().MyMessage(QString::fromUtf8("Não existe atualização disponível no momento."), "OK",
                   platform::TDialogType::Information, this);
    break;
  // Shown as an error, unlike the other two answers, which are information.
  case TUpdateStatus::Unreachable:
    DM().MyMessage(
        QString::fromUtf8("Ocorreu um erro na atualização.\rCausas possíveis:\rNão existe conexão com "
                          "a internet ou foi desconectado."),
        "OK", platform::TDialogType::Error, this);
    break;
  }
  // Whatever the answer, a visible dialog closes once its message is dismissed; another check
  // means opening it again.
  close();
}

} // namespace quendor
