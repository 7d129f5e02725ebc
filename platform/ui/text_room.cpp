#include "platform/ui/text_room.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTimer>

namespace platform {

QString UpperCaseSample(int characters) {
  // 'N' is a little wider than the average capital, so a run of them holds a real name of that length.
  return QString(characters, QChar('N'));
}

int EditWidthFor(const QLineEdit* edit, const QString& text) {
  // The line edit's own width hint is seventeen 'x' inside its frame, margins and side buttons: the
  // same frame around `text` is the width that shows it whole.
  const QFontMetrics metrics = edit->fontMetrics();
  const int chrome = edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QChar('x'));
  return chrome + metrics.horizontalAdvance(text) + 2;
}

void ReserveText(QLineEdit* edit, const QString& text) {
  edit->setMinimumWidth(qMax(edit->minimumWidth(), EditWidthFor(edit, text)));
}

void ReserveCharacters(QLineEdit* edit, int characters) {
  ReserveText(edit, UpperCaseSample(characters));
}

void FitItems(QComboBox* combo) {
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo->setMinimumContentsLength(0);
  // The combo's own least width is worked out once, for the items it held then; its width hint follows
  // the items. Once a change of the items has settled, the hint becomes the least width, so that no
  // layout (nor a window sized before the items came) squeezes a name.
  auto fit = [combo] {
    QTimer::singleShot(0, combo, [combo] {
      combo->setMinimumWidth(0);
      combo->setMinimumWidth(combo->sizeHint().width());
    });
  };
  QAbstractItemModel* model = combo->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, fit);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, fit);
  QObject::connect(model, &QAbstractItemModel::modelReset, combo, fit);
  QObject::connect(model, &QAbstractItemModel::dataChanged, combo, fit);
  fit();
}

} // namespace platform
