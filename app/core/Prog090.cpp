/*
 * Offers the visual styles by name and stores the position of the chosen one in the settings. The
 * constructor selects the stored position, so SelectedStyle gives an answer even if the window is
 * never shown. OK writes the current position in a transaction and closes the window only when
 * that succeeds.
 */
#include "app/core/Prog090.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/core/transaction_guard.h"
#include "platform/ui/visual_styles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("SIS_Skin", Modal, TForm090);

TForm090::TForm090(QWidget* parent) : QDialog(parent) {
  setObjectName("Form090");
  setWindowTitle("Skin");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

  ComboBox1_ = new QComboBox(this);
  ComboBox1_->setObjectName("ComboBox1");
  // The stored value is an index into this list, so changing the order of VisualStyleNames changes
  // what an already stored number means.
  ComboBox1_->addItems(platform::VisualStyleNames());

  auto* botaoOK = new QPushButton("OK", this);
  botaoOK->setObjectName("BotaoOK");
  botaoOK->setToolTip("Efetiva a inclusão do registro.");
  auto* botaoFechar = new QPushButton("Fechar", this);
  botaoFechar->setObjectName("BotaoFechar");
  botaoFechar->setToolTip("Fechar");
  // Dialog buttons are auto-default unless told otherwise; with this one excluded, Enter in the
  // list goes to OK.
  botaoFechar->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(NamedLabel(this, "Label1", "Escolha o tema desejado para a aparência do programa"));
  layout->addWidget(ComboBox1_);
  layout->addWidget(
      NamedLabel(this, "Label2", "A alteração entrará em vigor quando o programa for reiniciado"));
  auto* buttons = RightButtonRow({botaoOK, botaoFechar});
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(botaoOK, &QPushButton::clicked, this, &TForm090::BotaoOKClick);
  connect(botaoFechar, &QPushButton::clicked, this, &QDialog::reject);

  // Selects the style now in use as the fallback; it stays selected when the stored position is
  // refused below. With five styles, 0 to 4 are accepted, while -1 and 5 are refused.
  ComboBox1_->setCurrentIndex(platform::CurrentVisualStyle());
  const int stored = DM().vSkin;
  if (stored < 0 || stored >= ComboBox1_->count()) {
    DM().MyMessage("Ocorreu um erro na abertura do arquivo. Reordene os arquivos e tente novamente.", "OK",
                   platform::TDialogType::Error, this);
    // The dialog's loop is not running yet inside the constructor, so a direct reject would have
    // nothing to end. The queued call waits until events are processed.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return;
  }
  ComboBox1_->setCurrentIndex(stored);
}

int TForm090::SelectedStyle() const {
  return ComboBox1_->currentIndex();
}

void TForm090::BotaoOKClick() {
  try {
    TTransactionGuard guard(DM().Database1());
    qorvan::TQORVANQuery& query = DM().Query1();
    // There is no Where clause, so the statement sets the style in every row of T03_CONF.
    FillQuery(query, {"Update T03_CONF Set T03_Skin = :P00"});
    Param(query, 0).SetAsInteger(SelectedStyle());
    query.ExecSQL();
    // Reached only if ExecSQL did not throw. The guard is local to the try block, so it is already
    // destroyed when the handler opens its message box.
    guard.Commit();
  } catch (const std::exception& error) {
    DM().MyMessage(DatabaseAccessMessage(error), "OK", platform::TDialogType::Error, this);
    return;
  }
  accept();
}

} // namespace quendor
