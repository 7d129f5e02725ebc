/*
 * Builds the title text from the data module and the labels from the maker constants and the
 * application's icon. The parent passed in owns each label and deletes it.
 */
#include "app/core/product_info.h"

#include "app/core/data_module.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

namespace quendor {

QString ProductTitle() {
  return DM().vCabecalho + " - " + DM().vDataVersao;
}

QLabel* MakerLink(QWidget* parent, const QString& name, bool email) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  const QString target = email ? "mailto:" + kMakerEmail : kMakerSite;
  // The scheme is dropped from a copy, for display only; the link target keeps it.
  const QString shown = email ? kMakerEmail : QString(kMakerSite).remove("https://");
  label->setText(QString("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), shown.toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setOpenExternalLinks(true);
  return label;
}

QLabel* ProductPicture(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAutoFillBackground(false);
  // Without an application icon the style's drive icon stands in. It is taken from the parent, so
  // a null parent is not allowed then.
  const QIcon icon = QApplication::windowIcon().isNull()
                         ? parent->style()->standardIcon(QStyle::SP_DriveHDIcon)
                         : QApplication::windowIcon();
  label->setPixmap(icon.pixmap(64, 64));
  return label;
}

} // namespace quendor
