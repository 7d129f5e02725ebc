#pragma once

// The data-aware look-up combo box: its list is the records of a list dataset (read through a data
// link, refreshed whenever that dataset changes), each shown by its list field and known by its key
// field. The chosen key is KeyValue; -1 (or any key not in the list) shows nothing. Del clears the
// choice. UI thread only.

#include "platform/data/data_source.h"

#include <QComboBox>
#include <memory>

namespace platform {

class TDBLookupComboBox : public QComboBox {
  Q_OBJECT
public:
  static constexpr int kNoKey = -1;

  TDBLookupComboBox(QWidget* parent, const QString& name);
  ~TDBLookupComboBox() override;

  void SetListSource(TDataSource* source);
  TDataSource* ListSource() const;
  void SetKeyField(const std::string& name);
  void SetListField(const std::string& name);

  int KeyValue() const { return FKeyValue; }
  // Keeps the key even when the list does not hold it (nothing is shown then); a later refresh that
  // brings the key shows it.
  void SetKeyValue(int key);
  // The shown text, empty when nothing is chosen.
  QString Text() const { return currentIndex() < 0 ? QString() : currentText(); }

signals:
  void KeyValueChanged(int key);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  class TLink;
  void ReloadList();
  void ShowKey();

  std::unique_ptr<TLink> FLink;
  std::string FKeyField;
  std::string FListField;
  int FKeyValue = kNoKey;
  bool FLoading = false;
};

} // namespace platform
