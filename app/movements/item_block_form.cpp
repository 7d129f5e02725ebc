#include "app/movements/item_block_form.h"

#include "app/core/activation_pause.h"
#include "app/core/data_module.h"
#include "app/core/register_text.h"
#include "app/core/template_support.h"
#include "app/movements/item_list.h"
#include "app/registers/Prog126.h"
#include "app/registers/labelled_input.h"
#include "app/registers/material_controller.h"
#include "platform/ui/exit_hook.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

namespace quendor {

QString BlankKeyRefusal(TEntryKey key) {
  switch (key) {
  case TEntryKey::BarCode:
    return QString::fromUtf8("O código de barras precisa ser informado.");
  case TEntryKey::Original:
    return "O numero original precisa ser informado.";
  case TEntryKey::Number:
    break;
  }
  return QString();
}

namespace item_block {

const char* const kFutureDate = "A data informada é posterior a data de hoje, que está \rconfigurado no seu "
                                "computador. Deseja prosseguir ?";

// Until the first activation quantities and values show three decimals.
constexpr int kInitialPlaces = 3;
const char* const kInitialFormat = ",0.###";

// The grid rows of GroupBox2's layout (Labelled takes two rows per input row: caption, input).
constexpr int kAddButtonRow = 3;
constexpr int kItemListRow = 8;
constexpr int kRemoveButtonRow = 9;

platform::TCalcEdit* ItemNumberInput(QWidget* parent, const QString& name, bool readOnly) {
  auto* edit = new platform::TCalcEdit(parent, name);
  if (readOnly) {
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->CalculatorAction()->setVisible(false);
  }
  return edit;
}

void ShowWithLabel(QWidget* input, bool shown) {
  input->setVisible(shown);
  if (auto* label = input->parentWidget()->findChild<QWidget*>("Label_" + input->objectName()))
    label->setVisible(shown);
}

} // namespace item_block

template <class TTemplate> TItemBlockForm<TTemplate>::TItemBlockForm(QWidget* parent) : TTemplate(parent) {
  // The document's items are a list: the group takes the tab's height, and the list grows in it.
  LetInputGroupFillHeight(this->GroupBox1);
  auto* column = new QVBoxLayout(this->GroupBox1);
  HeaderGrid = new QGridLayout;
  column->addLayout(HeaderGrid);
  CreateItemList(MemTable1);
  DataSource2.SetDataSet(&MemTable1);
}

template <class TTemplate> platform::TDateEdit* TItemBlockForm<TTemplate>::CreateDateInput() {
  frData = new platform::TDateEdit(this->GroupBox1, "frData");
  frData->SetDate(QDate::currentDate());
  platform::AddExitHandler(frData, [this] { return frDataExit(); });
  return frData;
}

template <class TTemplate> void TItemBlockForm<TTemplate>::CreateItemGroup(const TEntryItemOptions& options) {
  using namespace item_block;
  Options_ = options;
  GroupBox2 = new QGroupBox(options.GroupCaption, this->GroupBox1);
  GroupBox2->setObjectName("GroupBox2");
  auto* grid = ItemGrid = new QGridLayout(GroupBox2);

  // Creation order is tab order: the key input first.
  switch (options.Key) {
  case TEntryKey::Number:
    break;
  case TEntryKey::BarCode:
    frCodBarra = KeyInput = new platform::TButtonEdit(GroupBox2, "frCodBarra", "Consulta Materiais.");
    KeyInput->setMaxLength(13);
    Labelled(grid, KeyInput, QString::fromUtf8("Código de Barras"), 0, 0);
    break;
  case TEntryKey::Original:
    frNumOriginal = KeyInput = new platform::TButtonEdit(GroupBox2, "frNumOriginal", "Consulta Materiais.");
    KeyInput->setMaxLength(20);
    Labelled(grid, KeyInput, "No. Orig. Fabric.", 0, 0);
    break;
  }
  frNumMaterial = new platform::TButtonEdit(GroupBox2, "frNumMaterial", "Consulta Materiais.");
  if (options.Key == TEntryKey::Number) {
    KeyInput = frNumMaterial;
    frNumMaterial->SetDigitsMask(6);
    Labelled(grid, frNumMaterial, "No. Material", 0, 0);
  } else {
    KeyInput->SetUpperCase();
    // Shows the number of the material the code found.
    frNumMaterial->Button()->hide();
    frNumMaterial->setReadOnly(true);
    frNumMaterial->setFocusPolicy(Qt::NoFocus);
    frNumMaterial->setAlignment(Qt::AlignRight);
    Labelled(grid, frNumMaterial, "No. Material", 0, 1);
  }
  const int nameColumn = options.Key == TEntryKey::Number ? 1 : 2;
  frMaterial = Labelled(grid, new platform::TTextEdit(GroupBox2, "frMaterial", 0, true), "Nome do Material",
                        0, nameColumn, 4 - nameColumn);
  frMaterial->setReadOnly(true);
  frMaterial->setFocusPolicy(Qt::NoFocus);
  frUNIDADE = Labelled(grid, new platform::TTextEdit(GroupBox2, "frUNIDADE", 5, true), "Unidade", 0, 4);
  frUNIDADE->setReadOnly(true);
  frUNIDADE->setFocusPolicy(Qt::NoFocus);

  frSaldo = Labelled(grid, ItemNumberInput(GroupBox2, "frSaldo", true), "Saldo Atual", 1, 0);
  frQtd = Labelled(grid, ItemNumberInput(GroupBox2, "frQtd", false), "Quantidade", 1, 1);
  frValor =
      Labelled(grid, ItemNumberInput(GroupBox2, "frValor", false), QString::fromUtf8("Valor Unitário"), 1, 2);
  frTotal = Labelled(grid, ItemNumberInput(GroupBox2, "frTotal", true), "Valor Total", 1, 3);
  ApplyNumberFormats(kInitialPlaces, kInitialFormat, kInitialPlaces, kInitialFormat);
  frQtd->SetValue(1);
  BotaoAdicionaMaterial = TemplateButton(GroupBox2, "BotaoAdicionaMaterial", options.AddCaption);
  grid->addWidget(BotaoAdicionaMaterial, kAddButtonRow, 4);
  // What the look-up shows is never typed: it looks so in every document form.
  for (QWidget* shown : std::initializer_list<QWidget*>{frMaterial, frUNIDADE, frSaldo, frTotal})
    shown->setEnabled(false);
  if (KeyInput != frNumMaterial)
    frNumMaterial->setEnabled(false);
  ShowWithLabel(frSaldo, options.ShowBalance && options.ShowItemInputs);
  ShowWithLabel(frValor, options.ShowValue && options.ShowItemInputs);
  ShowWithLabel(frTotal, options.ShowValue && options.ShowItemInputs);
  if (!options.ShowItemInputs) {
    for (QWidget* input :
         {static_cast<QWidget*>(KeyInput), static_cast<QWidget*>(frNumMaterial),
          static_cast<QWidget*>(frMaterial), static_cast<QWidget*>(frUNIDADE), static_cast<QWidget*>(frQtd)})
      ShowWithLabel(input, false);
    BotaoAdicionaMaterial->hide();
  }

  DBGrid2 = new platform::TDBGrid(GroupBox2, "DBGrid2");
  DBGrid2->setFocusPolicy(Qt::ClickFocus);
  DBGrid2->SetDataSource(&DataSource2);
  std::vector<platform::TGridColumn> columns{
      {kMemNumMaterial, "No.Item", {}}, {kMemMaterial, options.NameColumnTitle, {}}, {kMemQtd, "Qtd.", {}}};
  if (options.ShowValue) {
    columns.push_back({kMemValor, "Val.Unit.", {}});
    columns.push_back({kMemTotal, "Total", {}});
  }
  DBGrid2->SetColumns(std::move(columns));
  if (options.ShowValue)
    DBGrid2->SetTotalColumn(kMemTotal);
  grid->addWidget(DBGrid2, kItemListRow, 0, 1, 5);
  BotaoExcluiMaterial = TemplateButton(GroupBox2, "BotaoExcluiMaterial", options.RemoveCaption);
  grid->addWidget(BotaoExcluiMaterial, kRemoveButtonRow, 4);
  BotaoExcluiMaterial->setVisible(options.ShowRemove);
  // The item list takes the height the window gives, the inputs keep theirs.
  grid->setRowStretch(kItemListRow, 1);
  // The name spans the quantity, value and total columns: they share the width the window gives.
  for (int column = 1; column <= 3; ++column)
    grid->setColumnStretch(column, 1);
  if (auto* column = qobject_cast<QBoxLayout*>(this->GroupBox1->layout()))
    column->addWidget(GroupBox2, 1);
  else
    this->GroupBox1->layout()->addWidget(GroupBox2);
  FitHeaderColumns();

  QObject::connect(KeyInput, &platform::TButtonEdit::ButtonClick, this,
                   [this] { frNumMaterialButtonClick(); });
  platform::AddExitHandler(KeyInput, [this] { return frNumMaterialExit(); });
  for (QWidget* input : {frQtd, frValor})
    platform::AddExitHandler(input, [this] {
      frQtdExit();
      return true;
    });
  QObject::connect(BotaoAdicionaMaterial, &QPushButton::clicked, this,
                   [this] { BotaoAdicionaMaterialClick(); });
  QObject::connect(BotaoExcluiMaterial, &QPushButton::clicked, this, [this] { BotaoExcluiMaterialClick(); });
  QObject::connect(DBGrid2, &QAbstractItemView::doubleClicked, this, [this] { BotaoExcluiMaterialClick(); });
}

template <class TTemplate> void TItemBlockForm<TTemplate>::FitHeaderColumns() {
  // The families place each caption above its input (two layout rows each); the header shows them side
  // by side instead, so that the item list keeps the tab's height on a small screen. Caption column
  // 2c and input column 2c + 1 stand for the family's column c; the tab order is the inputs' creation
  // order, which this leaves alone.
  struct TPlaced {
    QLayoutItem* Item;
    int Row, Column, ColumnSpan;
  };
  std::vector<TPlaced> placed;
  while (HeaderGrid->count() > 0) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    HeaderGrid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
    placed.push_back({HeaderGrid->takeAt(0), row, column, columnSpan});
  }
  int dateColumn = -1;
  for (const TPlaced& item : placed) {
    const bool caption = qobject_cast<QLabel*>(item.Item->widget()) != nullptr;
    const int column = caption ? 2 * item.Column : 2 * item.Column + 1;
    const int span = caption ? 1 : 2 * item.ColumnSpan - 1;
    HeaderGrid->addItem(item.Item, item.Row / 2, column, 1, span);
    if (item.Item->widget() == frData && span == 1)
      dateColumn = column;
  }
  // The date keeps the width of a date, the captions theirs; names and observations share the rest.
  for (int column = 0; column < HeaderGrid->columnCount(); ++column)
    HeaderGrid->setColumnStretch(column, column % 2 == 1 && column != dateColumn ? 1 : 0);
}

template <class TTemplate>
void TItemBlockForm<TTemplate>::SetNote(TNoteFactory factory, const QString& numberField) {
  NoteFactory_ = std::move(factory);
  NoteNumberField_ = numberField;
}

template <class TTemplate>
void TItemBlockForm<TTemplate>::ApplyNumberFormats(int quantityPlaces, const QString& quantityFormat,
                                                   int valuePlaces, const QString& valueFormat,
                                                   bool balanceToo) {
  for (platform::TCalcEdit* edit : {frQtd, frSaldo}) {
    if (edit == frSaldo && !balanceToo)
      continue;
    edit->SetDecimalPlaces(quantityPlaces);
    edit->SetDisplayFormat(quantityFormat);
  }
  for (platform::TCalcEdit* edit : {frValor, frTotal}) {
    edit->SetDecimalPlaces(valuePlaces);
    edit->SetDisplayFormat(valueFormat);
  }
}

template <class TTemplate> void TItemBlockForm<TTemplate>::ApplySettingsFormats(bool balanceToo) {
  if (GroupBox2 != nullptr)
    ApplyNumberFormats(DM().vCasasDecQtd, DecimalsFormat(",0.", DM().vCasasDecQtd), DM().vCasasDecVal,
                       DecimalsFormat(",0.", DM().vCasasDecVal), balanceToo);
  // Every family's item grid shows its quantities and values as the inputs do.
  ApplySettingsDisplayFormats(MemTable1);
}

template <class TTemplate> void TItemBlockForm<TTemplate>::ClearItems() {
  CreateItemList(MemTable1);
}

template <class TTemplate> bool TItemBlockForm<TTemplate>::frDataExit() {
  const QDate today = QDate::currentDate();
  if (frData->IsEmpty())
    frData->SetDate(today);
  if (frData->Date() > today &&
      DM().MyMessage(QString::fromUtf8(item_block::kFutureDate), "YesNo", platform::TDialogType::Confirmation,
                     this) != platform::kResultYes)
    return false;
  return true;
}

template <class TTemplate> void TItemBlockForm<TTemplate>::frNumMaterialButtonClick() {
  bool chosen = false;
  {
    TActivationPause pause(this);
    TForm126 dialog(this);
    dialog.exec();
    if (!dialog.ClientDS1.Eof()) {
      auto text = [&dialog](const char* field) {
        return QString::fromStdString(dialog.ClientDS1.FieldByName(field).AsString());
      };
      auto number = [&dialog](const char* field) { return dialog.ClientDS1.FieldByName(field).AsFloat(); };
      frNumMaterial->setText(QString::number(dialog.ClientDS1.FieldByName("T04_NumMaterial").AsInteger()));
      frMaterial->setText(text("T04_NomeMaterial"));
      frValor->SetValue(number("T04_Custo"));
      frSaldo->SetValue(number("T04_EstqAtual"));
      vEstoqMinimo = number("T04_EstqMinimo");
      frUNIDADE->setText(text("T04_Unidade"));
      if (frCodBarra != nullptr)
        frCodBarra->setText(text("T04_CodBarra"));
      if (frNumOriginal != nullptr)
        frNumOriginal->setText(text("T04_NumOriginal"));
      chosen = true;
    }
  }
  if (chosen) {
    frQtd->setFocus();
    return;
  }
  if (KeyInput != frNumMaterial)
    KeyInput->clear();
  KeyInput->setFocus();
}

template <class TTemplate> bool TItemBlockForm<TTemplate>::frNumMaterialExit() {
  TContrT04_MATE materials;
  bool found = false;
  if (Options_.Key == TEntryKey::Number) {
    const int number = frNumMaterial->AsInteger();
    frNumMaterial->setText(QString::number(number));
    if (number <= 0)
      return true;
    found = materials.PesquisarNumMaterial(number);
  } else {
    if (KeyInput->IsEmpty())
      return true;
    found = Options_.Key == TEntryKey::BarCode ? materials.PesquisarCodBarras(KeyInput->text())
                                               : materials.PesquisarNumOriginal(KeyInput->text());
  }
  if (!found) {
    DM().MyMessage(materials.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
    frNumMaterial->setText("0");
    KeyInput->setFocus();
    return false;
  }
  FillFound(materials.OBJ_MODEL, Options_.Key == TEntryKey::Number);
  return true;
}

template <class TTemplate>
void TItemBlockForm<TTemplate>::FillFound(const TModelT04_MATE& material, bool byNumber) {
  if (!byNumber)
    frNumMaterial->setText(QString::number(material.T04_NUMMATERIAL));
  frMaterial->setText(material.T04_NOMEMATERIAL);
  frValor->SetValue(material.T04_CUSTO);
  frQtdExit();
  frSaldo->SetValue(material.T04_ESTQATUAL);
  // The code look-ups give no minimum stock: the one a search-dialog pick set stays.
  if (byNumber)
    vEstoqMinimo = material.T04_ESTQMINIMO;
  frUNIDADE->setText(material.T04_UNIDADE);
  frQtd->setFocus();
}

template <class TTemplate> void TItemBlockForm<TTemplate>::frQtdExit() {
  frTotal->SetValue(frValor->Value() * frQtd->Value());
}

template <class TTemplate> void TItemBlockForm<TTemplate>::BotaoAdicionaMaterialClick() {
  if (KeyInput != frNumMaterial && KeyInput->IsEmpty() && !Options_.BlankKeyText.isEmpty()) {
    Refuse(Options_.BlankKeyText, KeyInput);
    return;
  }
  if (!CheckItemStock())
    return;
  const int material = MaterialNumber();
  if (!ValidateItem(material))
    return;
  if (MemTable1.Locate(kMemNumMaterial, platform::TVariant(material), {})) {
    Refuse(Options_.DuplicateText, KeyInput);
    return;
  }
  TItemRow row;
  row.NumMaterial = material;
  row.Material = frMaterial->text().toStdString();
  row.Qtd = frQtd->Value();
  if (Options_.ShowValue) {
    row.Valor = frValor->Value();
    row.Total = frTotal->Value();
  }
  AppendItem(MemTable1, row);
  ClearItemInputs();
  KeyInput->setFocus();
}

template <class TTemplate> void TItemBlockForm<TTemplate>::ClearItemInputs() {
  KeyInput->clear();
  frNumMaterial->clear();
  frMaterial->clear();
  frQtd->SetValue(1);
  frValor->SetValue(0);
  frTotal->SetValue(0);
  frSaldo->SetValue(0);
  vEstoqMinimo = 0;
}

template <class TTemplate> void TItemBlockForm<TTemplate>::BotaoExcluiMaterialClick() {
  if (!MemTable1.Active() || MemTable1.IsEmpty() || MemTable1.Eof())
    return;
  if (DM().MyMessage(Options_.RemoveQuestion, "YesNo", platform::TDialogType::Confirmation, this) !=
      platform::kResultYes)
    return;
  try {
    MemTable1.Delete();
  } catch (const std::exception&) {
    // A row that cannot be removed stays; the grid shows it.
  }
}

template <class TTemplate> void TItemBlockForm<TTemplate>::ShowNote(int number) {
  if (!NoteFactory_)
    return;
  TActivationPause pause(this);
  std::unique_ptr<QDialog> note = NoteFactory_(this);
  if (auto* field = note->template findChild<QLineEdit*>(NoteNumberField_))
    field->setText(QString::number(number));
  note->exec();
}

template <class TTemplate> void TItemBlockForm<TTemplate>::Refuse(const QString& message, QWidget* focus) {
  DM().MyMessage(message, "OK", platform::TDialogType::Error, this);
  if (focus != nullptr)
    focus->setFocus();
}

template <class TTemplate> QWidget* TItemBlockForm<TTemplate>::ItemFocus(int code) const {
  switch (code) {
  case 1:
    return Options_.Key == TEntryKey::Number ? frNumMaterial : nullptr;
  case 2:
    return frQtd;
  case 3:
    return frValor;
  default:
    return nullptr;
  }
}

template <class TTemplate> int TItemBlockForm<TTemplate>::ComboKey(const platform::TDBLookupComboBox* combo) {
  return combo->Text().isEmpty() ? 0 : combo->KeyValue();
}

template <class TTemplate> int TItemBlockForm<TTemplate>::MaterialNumber() const {
  return frNumMaterial->AsInteger();
}

template class TItemBlockForm<TForm940>;
template class TItemBlockForm<TForm942>;

} // namespace quendor
