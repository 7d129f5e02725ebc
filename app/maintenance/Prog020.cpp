/*
 * Fills one window with a read-only memo whose text is put together once, in the constructor, from
 * an array compiled into the program. No file or database is read, so a new release is added as an
 * entry at the top of that array.
 */
#include "app/maintenance/Prog020.h"

#include "app/core/form_registry.h"
#include "app/core/template_support.h"

#include <QVBoxLayout>

namespace quendor {

QUENDOR_REGISTER_FORM("SIS_Historico", Modal, TForm020);

namespace {

// One paragraph per release, newest first, each beginning with its version number.
const char* const kReleaseNotes[] = {
    "9.4 - Correções diversas.",
    ("9.3 - Reordenação semanal automática dos arquivos, seguida da verificação de uma nova versão. "
     "Recálculo dos saldos e do custo médio ao final da reordenação."),
    "9.2 - Empréstimos e devoluções por kit. Etiquetas com código de barras.",
    "9.1 - Requisições e saídas por kit. Relatórios exportados para planilha.",
    "9.0 - Nova interface com abas e faixa de opções. Cópia de segurança automática diária.",
};

} // namespace

TForm020::TForm020(QWidget* parent) : QDialog(parent) {
  setObjectName("Form020");
  setWindowTitle(QString::fromUtf8("Histórico das Últimas Correções e Modificações"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QStringList paragraphs;
  // The loop takes its length from the array, so a new note needs no count changed.
  for (const char* note : kReleaseNotes)
    paragraphs << QString::fromUtf8(note);
  // The blank line goes between paragraphs only: five notes give four gaps and none at the end.
  Memo1->setPlainText(paragraphs.join("\n\n"));
  (new QVBoxLayout(this))->addWidget(Memo1);
  resize(560, 420);
  CentreOnMainWindow(this);
}

} // namespace quendor
