#pragma once

// Data-aware check box and label on one field of a dataset's current record, through a field data
// link. The label shows the field's display text; the check box shows a Boolean field and, when the
// field can be changed, writes the user's click into it (putting the dataset into edit state).
// UI thread only.

#include "platform/data/data_source.h"

#include <QCheckBox>
#include <QLabel>
#include <memory>

namespace platform {

class TDBText : public QLabel {
  Q_OBJECT
public:
  TDBText(QWidget* parent, const QString& name);
  ~TDBText() override;
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& name);

private:
  void ShowField();
  std::unique_ptr<TFieldDataLink> FLink;
};

class TDBCheckBox : public QCheckBox {
  Q_OBJECT
public:
  TDBCheckBox(QWidget* parent, const QString& name, const QString& caption);
  ~TDBCheckBox() override;
  void SetDataSource(TDataSource* source);
  void SetDataField(const std::string& name);

protected:
  void nextCheckState() override;

private:
  void ShowField();
  std::unique_ptr<TFieldDataLink> FLink;
};

} // namespace platform
