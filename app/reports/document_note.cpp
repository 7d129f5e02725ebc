#include "app/reports/document_note.h"

#include "app/core/data_module.h"
#include "platform/report/report_definition.h"
#include "platform/ui/application.h"
#include "platform/ui/button_edit.h"

#include <QEvent>
#include <QPushButton>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace quendor {

namespace {

// The number the field held when the note was first shown: the preview at once is for a note opened
// with its number, not for a number typed before the window's first activation arrived.
constexpr const char* kShownNumber = "NoteNumberWhenShown";

class TShownNumber : public QObject {
public:
  TShownNumber(TForm960& form, QString field) : QObject(&form), Form_(form), Field_(std::move(field)) {
    form.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &Form_ && event->type() == QEvent::Show && !Form_.property(kShownNumber).isValid())
      Form_.setProperty(kShownNumber, Form_.Criteria().Integer(Field_));
    return false;
  }

private:
  TForm960& Form_;
  QString Field_;
};

} // namespace

void AddNoteNumber(TReportDescription& report, const TNoteNumber& number) {
  report.Criteria.insert(report.Criteria.begin(),
                         DocumentNumberCriterion(number.Field, number.Caption, number.Hint));
  report.FirstFocus = number.Field;
  report.NotFoundFocus = number.Field;
  report.Hooks.Check = [number](TForm960& form) {
    if (form.Criteria().Integer(number.Field) != 0)
      return true;
    DM().MyMessage(number.Missing, "OK", platform::TDialogType::Error, &form);
    NoteNumberEdit(form, number.Field).setFocus();
    return false;
  };
  // The activation runs again whenever the preview closes; only the first one may preview by itself.
  auto activated = std::make_shared<bool>(false);
  report.Hooks.Activate = [number, activated](TForm960& form) {
    if (*activated)
      return;
    *activated = true;
    // Queued, so the preview opens from the event loop once the window is up, through the button's
    // own guarded handler, as a click would.
    const QVariant shown = form.property(kShownNumber);
    if ((shown.isValid() ? shown.toInt() : form.Criteria().Integer(number.Field)) > 0)
      QMetaObject::invokeMethod(form.BotaoVisualiza, &QPushButton::click, Qt::QueuedConnection);
  };
}

void PrepareNotePage(TForm960& form, double headerHeight) {
  new TShownNumber(form, form.Description().FirstFocus);
  platform::TReportBand& header = form.ppReport1().Header;
  header.Height = headerHeight;
  for (const auto& element : header.Elements())
    if (auto* variable = dynamic_cast<platform::TReportSystemVariable*>(element.get());
        variable != nullptr && variable->Variable == platform::TReportSystemVariable::TVariable::PrintDate)
      variable->Visible = false;
}

QString NoteNumberText(int number) {
  return QString("%1").arg(number, 6, 10, QChar('0'));
}

platform::TButtonEdit& NoteNumberEdit(TForm960& form, const QString& field) {
  auto* edit = form.findChild<platform::TButtonEdit*>(field);
  if (edit == nullptr)
    throw std::logic_error("the note has no number field '" + field.toStdString() + "'");
  return *edit;
}

void SearchNoteNumber(TForm960& form, const QString& field, const TNoteLookup& lookup) {
  platform::TButtonEdit& edit = NoteNumberEdit(form, field);
  const int chosen = lookup(&form);
  if (chosen <= 0) {
    edit.setFocus();
    return;
  }
  edit.setText(QString::number(chosen));
  form.BotaoVisualiza->click();
}

void BindNoteLookup(TForm960& form, const QString& field, TNoteLookup lookup) {
  platform::TButtonEdit& edit = NoteNumberEdit(form, field);
  QObject::connect(&edit, &platform::TButtonEdit::ButtonClick, &form,
                   [&form, field, lookup = std::move(lookup)] {
                     try {
                       SearchNoteNumber(form, field, lookup);
                     } catch (const std::exception& error) {
                       platform::TApplication::ShowException(error);
                     }
                   });
}

} // namespace quendor
