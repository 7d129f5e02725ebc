#pragma once

// A captioned group of radio buttons of which exactly one is chosen, known by its position: the
// "Pesquisar por:" choices of the material searches. The group carries the name given; each button
// is named after it with "_" and its position (RadioGroup1_2), so tests find them. UI thread only.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace quendor {

class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  // The buttons fill `columns` columns top to bottom; the first is chosen.
  TRadioGroup(QWidget* parent, const QString& name, const QString& caption, const QStringList& items,
              int columns);

  int ItemIndex() const;
  // Chooses the button at `index` without emitting Click.
  void SetItemIndex(int index);

signals:
  // The user chose another button.
  void Click(int index);

private:
  QButtonGroup* Buttons_;
};

} // namespace quendor
