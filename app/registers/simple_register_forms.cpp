/*
 * Carries typed or listed rows between the widgets and the register's controller. Inclusion and
 * alteration both build a TSimpleRow and go through ValidateAndSave, where the row number alone
 * decides between insert and update. The two list forms fill Query2, load it into ClientDS1 by the
 * key column and later read the current row from there. The controller's checks run on Query1,
 * apart from the list's query.
 */
#include "app/registers/simple_register_forms.h"

#include "app/core/data_module.h"
#include "app/core/form_widgets.h"
#include "app/registers/simple_register_controller.h"

#include <QVBoxLayout>

namespace quendor {
namespace {

// The name edit under its label in `box`.
platform::TTextEdit* NameField(QGroupBox* box, const TSimpleRegister& reg, const QString& labelName,
                               QLabel*& label) {
  auto* edit = new platform::TTextEdit(box, "frNome", reg.NameLength, true);
  label = NamedLabel(box, labelName, reg.NameLabel);
  label->setBuddy(edit);
  // Becomes the box's layout, to which the alteration form later adds its check box.
  auto* fields = new QVBoxLayout(box);
  fields->addWidget(label);
  fields->addWidget(edit);
  return edit;
}

// Validates `row` for `operation` and saves it, showing the controller's message: true when saved. A
// refused validation sends the focus back to the name.
bool ValidateAndSave(QWidget* form, const TSimpleRegister& reg, const QString& operation,
                     const TSimpleRow& row, QWidget* nameEdit) {
  // One controller validates and saves the same row, so what is stored is exactly what was
  // checked.
  TSimpleRegisterCore controller(reg);
  if (!controller.Validar(operation, row)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, form);
    nameEdit->setFocus();
    return false;
  }
  const bool saved = controller.Gravar(row);
  DM().MyMessage(controller.MSG_MENSAGEM, "OK",
                 saved ? platform::TDialogType::Information : platform::TDialogType::Error, form);
  return saved;
}

} // namespace

TSimpleInclusionForm::TSimpleInclusionForm(const TSimpleRegister& reg, QWidget* parent)
    : TForm940(parent), Register_(reg) {
  frNome = NameField(GroupBox1, reg, "Label1", Label1);
  // Starts the form in the same state as after a cancel or a save: empty, with the focus requested
  // for the name.
  BotaoCancelaClick();
}

void TSimpleInclusionForm::BotaoOKClick() {
  // Number 0 makes Gravar insert.
  const TSimpleRow row{0, frNome->text(), false};
  if (ValidateAndSave(this, Register_, kInclusao, row, frNome))
    BotaoCancelaClick();
}

void TSimpleInclusionForm::BotaoCancelaClick() {
  frNome->clear();
  frNome->setFocus();
}

TSimpleAlterationForm::TSimpleAlterationForm(const TSimpleRegister& reg, QWidget* parent)
    : TForm942(parent), Register_(reg) {
  Label1->setText(reg.AlterationFilterLabel);
  DBGrid1->SetColumns({{reg.NameColumn, reg.AlterationGridTitle, {}}});
  frNome = NameField(GroupBox1, reg, "Label2", Label2);
  frDesativado = new QCheckBox("Desativado", GroupBox1);
  frDesativado->setObjectName("frDesativado");
  // Needs the layout NameField has just created; before that call there would be none to add to.
  GroupBox1->layout()->addWidget(frDesativado);
}

void TSimpleAlterationForm::FormActivate() {
  TForm942::FormActivate();
  // Until the program is marked open, activation stops short of the list and its query.
  if (!DM().vProgramaAberto)
    return;
  ActivateList();
}

void TSimpleAlterationForm::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  TSimpleRegisterCore::FillList(DM().Query2(), Register_.AlterationList, frFiltro->text());
  DBGrid1->hide();
  LoadClientDS(DM().Query2(), Register_.KeyColumn);
}

void TSimpleAlterationForm::BotaoAlteraClick() {
  // On false the edit inputs keep their content, as no row was taken for editing.
  if (!BeginAlteration(Register_.KeyColumn))
    return;
  frNome->setText(QString::fromStdString(ClientDS1.FieldByName(Register_.NameColumn).AsString()));
  frDesativado->setChecked(ClientDS1.FieldByName(Register_.FlagColumn).AsBoolean());
  frNome->setFocus();
}

void TSimpleAlterationForm::BotaoCancelaClick() {
  CancelToList(Register_.KeyColumn);
}

void TSimpleAlterationForm::BotaoOKClick() {
  // frNumero must hold the row's key here: toInt() gives 0 for text that is not a number, and
  // Gravar treats 0 as a new row.
  const TSimpleRow row{frNumero->text().toInt(), frNome->text(), frDesativado->isChecked()};
  if (ValidateAndSave(this, Register_, kAlteracao, row, frNome))
    BotaoCancelaClick();
}

TSimpleExclusionForm::TSimpleExclusionForm(const TSimpleRegister& reg, QWidget* parent)
    : TForm944(parent), Register_(reg) {
  Label1->setText(reg.ExclusionFilterLabel);
  DBGrid1->SetColumns({{reg.NameColumn, reg.ExclusionGridTitle, {}}});
}

void TSimpleExclusionForm::FormActivate() {
  ActivateList();
}

void TSimpleExclusionForm::BotaoFiltrarClick() {
  TSimpleRegisterCore::FillList(DM().Query2(), Register_.ExclusionList, frFiltro->text());
  DBGrid1->hide();
  LoadClientDS(DM().Query2(), Register_.KeyColumn);
}

void TSimpleExclusionForm::BotaoExcluiClick() {
  // The deletion is passed as a callback, so the key is read from ClientDS1 when it runs, and the
  // message and result go back through it.
  ExcluiCurrentRow(
      [this](QString& message) {
        TSimpleRegisterCore controller(Register_);
        const bool deleted = controller.Excluir(ClientDS1.FieldByName(Register_.KeyColumn).AsInteger());
        message = controller.MSG_MENSAGEM;
        return deleted;
      },
      Register_.ExclusionConfirmType);
}

} // namespace quendor
