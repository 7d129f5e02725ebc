/*
 * Erases the stock movements after one confirmation. The constructor shows the warnings and then
 * cycles the database connection, so that the window starts with no dataset holding a table; OK
 * asks, runs ExcluiTodosLancamentos under a wait cursor and closes the window only if it
 * succeeded.
 */
#include "app/maintenance/Prog045.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/template_support.h"
#include "app/maintenance/delete_movements_write.h"
#include "platform/ui/wait_cursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace quendor {

QUENDOR_REGISTER_FORM("FER_ExcluiTodosLctos", Modal, TForm045);

TForm045::TForm045(QWidget* parent) : QDialog(parent) {
  setObjectName("Form045");
  setWindowTitle(QString::fromUtf8("Exclui Pedidos, Entradas, Requisições, Saídas e Empréstimos "));

  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  auto* page = new QWidget(pages);
  page->setObjectName("TabSheet1");
  pages->addTab(page, QString::fromUtf8("Excluir Lançamentos"));
  auto* notes = new QVBoxLayout(page);
  // Each string becomes a label of its own, so the list fixes where the sentences break; a longer
  // text needs another entry.
  for (const char* note :
       {"Leia com atenção", "O programa não pode estar em uso neste momento em outro computador.",
        "Esta operação irá apagar todos os lançamentos de pedidos,",
        "entradas, requisições, saídas e empréstimos.",
        "Faça um ou mais backup´s dos dados antes de executar esta operação,",
        "que não poderá ser desfeita, a não ser pela restauração de um backup", "gerado anteriormente.",
        "Com isso o saldo dos materiais serão zerados."})
    notes->addWidget(new QLabel(QString::fromUtf8(note), page));
  notes->addStretch();

  BotaoOK = TemplateButton(this, "BotaoOK", "OK", QString::fromUtf8("Efetiva a exclusão dos registros."));
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar");
  auto* buttons = RightButtonRow({BotaoOK, BotaoFechar});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  connect(BotaoOK, &QPushButton::clicked, this, &TForm045::BotaoOKClick);
  connect(BotaoFechar, &QPushButton::clicked, this, &QDialog::reject);

  // Nothing of this program may keep a movement table open while its rows are erased.
  DM().Database1().Close();
  // Reopened at once, not after the erasure, so the rest of the program has its connection back
  // even when the user leaves without confirming.
  DM().Database1().Open();
}

void TForm045::BotaoOKClick() {
  // Any answer other than yes leaves the data untouched and the window open.
  if (DM().MyMessage("Confirma esta operação ? ", "YesNo", platform::TDialogType::Confirmation, this) !=
      platform::kResultYes)
    return;
  bool done = false;
  {
    platform::TWaitCursor hourglass;
    try {
      ExcluiTodosLancamentos();
      done = true;
    } catch (const std::exception&) {
      // Whatever was thrown ends as the same general message below, shown once the hourglass is
      // gone.
      done = false;
    }
  }
  if (!done) {
    DM().MyMessage(QString::fromUtf8("Ocorreu um erro na exclusão dos lançamentos. Tente novamente."), "OK",
                   platform::TDialogType::Error, this);
    return;
  }
  DM().MyMessage(QString::fromUtf8("Operação realizada com sucesso."), "OK",
                 platform::TDialogType::Information, this);
  // Reached on success only: the failure branch has returned above, leaving the window open for
  // another try.
  accept();
}

} // namespace quendor
