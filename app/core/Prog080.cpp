/*
 * Builds a static presentation window from labels, a picture and two links laid out in a grid. It
 * holds no state, and its only action is closing.
 */
#include "app/core/Prog080.h"

#include "app/core/form_widgets.h"
#include "app/core/product_info.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace quendor {

TForm080::TForm080(QWidget* parent) : QDialog(parent) {
  setObjectName("Form080");
  setWindowTitle("Apresentação");
  // Without a frame there is no system close box, which leaves the button and Esc as the window's
  // own ways out.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

  auto* frTitulo = NamedLabel(this, "frTitulo", ProductTitle());
  QFont titleFont = frTitulo->font();
  titleFont.setBold(true);
  // The title is sized relative to the label's own font, so a 9 point font gives a 13 point title.
  titleFont.setPointSize(titleFont.pointSize() + 4);
  frTitulo->setFont(titleFont);

  auto* bkClose = new QPushButton("Fechar", this);
  bkClose->setObjectName("BKclose");

  auto* layout = new QGridLayout(this);
  // The picture spans the first three rows of column 0, beside the title and the two requirement
  // lines.
  layout->addWidget(ProductPicture(this, "Image1"), 0, 0, 3, 1, Qt::AlignTop);
  layout->addWidget(frTitulo, 0, 1, 1, 2);
  layout->addWidget(NamedLabel(this, "Label1", "Requer resolução mínima de 1024x768"), 1, 1, 1, 2);
  layout->addWidget(NamedLabel(this, "Label2", "Compatível com Windows 7, Windows 8 e Windows 10"), 2, 1, 1,
                    2);
  layout->addWidget(NamedLabel(this, "Label3", "Desenvolvido por:"), 3, 1);
  layout->addWidget(NamedLabel(this, "Label4", kMakerName), 3, 2);
  layout->addWidget(NamedLabel(this, "Label5", "Nosso Site:"), 4, 1);
  layout->addWidget(MakerLink(this, "LinkSite", false), 4, 2);
  layout->addWidget(NamedLabel(this, "Label6", "Nosso e-mail de suporte"), 5, 1);
  layout->addWidget(MakerLink(this, "LinkEmail", true), 5, 2);
  layout->addWidget(bkClose, 6, 2, Qt::AlignRight);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // With the focus on the button, the keyboard can close the window at once.
  bkClose->setFocus();
  // Esc closes through the dialog's own cancel key.
  connect(bkClose, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace quendor
