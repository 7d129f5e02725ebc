/*
 * Lays out the material inputs in a group box and carries values both ways: LoadRow takes a list
 * row into the widgets, while FillForValidation and FillForSaving take the widgets into a model.
 * The options given to the constructor decide which widgets exist; the pointers of the others stay
 * null, and later methods test them before use. A chosen or typed picture is first reduced to a
 * bare file name in the edit, then PictureStep finds or copies the file and LoadPicture shows it.
 * The group combo has no list until ShowGroups supplies one, and the picture edit reacts only
 * after BindPictureHandlers.
 */
#include "app/registers/material_fields.h"

#include "app/core/data_module.h"
#include "app/core/form_widgets.h"
#include "app/core/register_text.h"
#include "app/core/shared_routines.h"
#include "app/core/template_support.h"
#include "app/registers/labelled_input.h"
#include "app/registers/material_picture.h"
#include "platform/ui/exit_hook.h"

#include "platform/data/dataset.h"

#include <QGridLayout>
#include <QPixmap>
#include <QVBoxLayout>

namespace quendor {
namespace {

// In pixels: the fixed side of Image1 and the least height of the layout row that holds it.
constexpr int kPictureSize = 200;

const char* const kDisplayMessage =
    "Não foi possível exibir a foto do material. É possível que o arquivo não "
    "exista.\rou não esteja no formato válido(JPG). Verifique e tente novamente. ";

// The decimals passed here last only for frPESO once ApplyDecimals has run, since that replaces
// those of the stock and cost inputs.
platform::TCalcEdit* NumberInput(QWidget* parent, const QString& name, int decimals, const QString& format) {
  auto* edit = new platform::TCalcEdit(parent, name);
  edit->SetDecimalPlaces(decimals);
  edit->SetDisplayFormat(format);
  return edit;
}

} // namespace

TMaterialFields::TMaterialFields(QGroupBox* box, const TOptions& options) {
  // Each input beside its caption, two pairs a row where the values are short.
  auto* grid = new QGridLayout;
  // Two short inputs share a row because the first is placed with row and the second with row++; a
  // wide input advances at once. So frNome lands in row 0 without ShowStock and in row 1 with it.
  int row = 0;
  if (options.ShowStock) {
    frNumMaterial = new platform::TTextEdit(box, "frNumMaterial");
    frNumMaterial->setEnabled(false);
    frNumMaterial->setAlignment(Qt::AlignRight);
    // Without a caption the number still goes to column 1, the column of the inputs, so that it
    // lines up with those below.
    if (options.NumberLabel)
      LabelledBeside(grid, frNumMaterial, "Número", row, 0);
    else
      grid->addWidget(frNumMaterial, row, 1);
    frDesativado = new QCheckBox("Desativado", box);
    frDesativado->setObjectName("frDesativado");
    frDesativado->setFocusPolicy(Qt::ClickFocus);
    grid->addWidget(frDesativado, row, 3);
    ++row;
  }
  frNome =
      LabelledBeside(grid, new platform::TTextEdit(box, "frNome", 40, true), "Nome do Material", row++, 0, 2);
  frNumGrupo =
      LabelledBeside(grid, new platform::TDBLookupComboBox(box, "frNumGrupo"), "Nome do Grupo", row++, 0, 2);
  // The combo receives the address of a member, so this object must stay where it was built for as
  // long as the combo uses it. The data set itself comes later, from ShowGroups.
  frNumGrupo->SetListSource(&DataSourceT06);
  frNumGrupo->SetKeyField("T06_NumGrupo");
  frNumGrupo->SetListField("T06_NomeGrupo");
  frNumGrupo->setMaxVisibleItems(10);
  frUNIDADE = LabelledBeside(grid, new platform::TTextEdit(box, "frUNIDADE", 5, true), "Unidade", row, 0);
  frPESO = LabelledBeside(grid, NumberInput(box, "frPESO", 3, ",0.###"), "Peso (em kg)", row++, 1);
  frLOCAL = LabelledBeside(grid, new platform::TTextEdit(box, "frLOCAL", 5, true), "Local", row, 0);
  frCODBARRAS =
      LabelledBeside(grid, new platform::TTextEdit(box, "frCODBARRAS", 13, true), "Cód. Barras", row++, 1);
  frNUMORIGINAL = LabelledBeside(grid, new platform::TTextEdit(box, "frNUMORIGINAL", 20, true),
                                 "No. Original Fabricante", row++, 0, 2);
  frESTQMINIMO = LabelledBeside(grid, NumberInput(box, "frESTQMINIMO", 2, ",0.00"), "Estoque Mínimo", row, 0);
  frESTQIDEAL = LabelledBeside(grid, NumberInput(box, "frESTQIDEAL", 2, ",0.00"), "Estoque Ideal", row++, 1);
  frCUSTO = LabelledBeside(grid, NumberInput(box, "frCUSTO", 2, ",0.00"), "Valor de Custo", row, 0);
  frNCM = LabelledBeside(grid, new platform::TTextEdit(box, "frNCM", 10, true), "NCM", row++, 1);
  frNCM->setToolTip("Nomenclatura Comum do MERCOSUL");
  frOBS = LabelledBeside(grid, new platform::TTextEdit(box, "frOBS", 60), "Observações", row++, 0, 2);
  if (options.ShowStock) {
    // For display only: LoadRow fills it, the input is disabled, and neither Fill method copies it
    // into the model.
    frEstqAtual = LabelledBeside(grid, NumberInput(box, "frEstqAtual", 2, ",0.00"), "Estoque Atual", row, 0);
    frEstqAtual->setEnabled(false);
    Memo1 = NamedLabel(
        box, "Memo1",
        "O estoque atual é \natualizado através \ndos lançamentos\nnas opções de \nentradas e saídas.");
    Memo1->setAlignment(Qt::AlignCenter);
    Memo1->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(Memo1, row, 2, 1, 2);
    ++row;
  }
  // The inputs take the room; the captions keep theirs.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  auto* picture = new QGroupBox(" Foto do Material  (Formato JPG)", box);
  picture->setObjectName("GroupBoxFoto");
  frFoto = new platform::TFileEdit(picture, "frFoto", "Arquivo JPEG (*.JPG *.jpg);;Todos os arquivos (*.*)");
  frFoto->Edit()->setFocusPolicy(Qt::ClickFocus);
  Image1 = NamedLabel(picture, "Image1", QString());
  // LoadPicture scales to this size, so it must be set before the first picture is loaded.
  Image1->setFixedSize(kPictureSize, kPictureSize);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->hide();
  auto* pictureLayout = new QGridLayout(picture);
  pictureLayout->addWidget(frFoto, 0, 0);
  if (options.InfoButtons) {
    BotaoInformacaoFoto =
        TemplateButton(picture, "BotaoInformacaoFoto", "?", "Informações a respeito da foto do material.");
    BotaoInformacaoFoto1 = TemplateButton(picture, "BotaoInformacaoFoto1", "?",
                                          "Mais informações a respeito da foto do material.");
    // Clicked, never reached by Tab or Enter: Enter after "Observações" goes on to OK.
    // Just wide enough for their "?", leaving the row to the file name.
    for (QPushButton* button : {BotaoInformacaoFoto, BotaoInformacaoFoto1}) {
      button->setFocusPolicy(Qt::ClickFocus);
      button->setFixedWidth(button->fontMetrics().horizontalAdvance("?") * 3 + 16);
    }
    pictureLayout->addWidget(BotaoInformacaoFoto, 0, 1);
    pictureLayout->addWidget(BotaoInformacaoFoto1, 0, 2);
  }
  pictureLayout->addWidget(Image1, 1, 0, 1, 3, Qt::AlignCenter);
  // Keeps the room of the picture reserved while Image1 is hidden, so the box does not change
  // height when a picture appears or goes.
  pictureLayout->setRowMinimumHeight(1, kPictureSize);

  auto* columns = new QHBoxLayout(box);
  columns->addLayout(grid, 1);
  columns->addWidget(picture, 0, Qt::AlignTop);
}

void TMaterialFields::ShowGroups(platform::TDataSet& groups) {
  DataSourceT06.SetDataSet(&groups);
}

void TMaterialFields::ApplyDecimals() {
  const int quantity = DM().vCasasDecQtd;
  const int value = DM().vCasasDecVal;
  // frEstqAtual is null in a window built without ShowStock. The weight is not in this list and
  // keeps its three decimals.
  for (platform::TCalcEdit* edit : {frESTQMINIMO, frESTQIDEAL, frEstqAtual}) {
    if (edit == nullptr)
      continue;
    edit->SetDecimalPlaces(quantity);
    edit->SetDisplayFormat(DecimalsFormat(",0.", quantity));
  }
  frCUSTO->SetDecimalPlaces(value);
  frCUSTO->SetDisplayFormat(DecimalsFormat(",0.", value));
}

void TMaterialFields::Clear() {
  for (platform::TTextEdit* edit :
       {frNome, frUNIDADE, frLOCAL, frCODBARRAS, frNUMORIGINAL, frNCM, frOBS, frNumMaterial})
    if (edit != nullptr)
      edit->clear();
  for (platform::TCalcEdit* edit : {frPESO, frESTQMINIMO, frESTQIDEAL, frCUSTO, frEstqAtual})
    if (edit != nullptr)
      edit->SetValue(0);
  frFoto->SetText(QString());
  frNumGrupo->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
  Image1->clear();
  Image1->hide();
}

// The text decides, not the key: when the combo shows nothing the result is 0, even if LoadRow has
// set a key.
int TMaterialFields::GroupShown() const {
  return frNumGrupo->Text().isEmpty() ? 0 : frNumGrupo->KeyValue();
}

// Leaves the other members of the model alone, so a number the caller has set beforehand survives.
void TMaterialFields::FillForValidation(TModelT04_MATE& model) const {
  model.T04_NOMEMATERIAL = frNome->text();
  model.T04_NUMGRUPO = GroupShown();
  model.T04_ESTQIDEAL = frESTQIDEAL->Value();
  model.T04_ESTQMINIMO = frESTQMINIMO->Value();
  model.T04_CODBARRA = frCODBARRAS->text();
  model.T04_NUMORIGINAL = frNUMORIGINAL->text();
}

void TMaterialFields::FillForSaving(TModelT04_MATE& model) {
  // Corrected in the edit before it is read, so that the window and the model hold the same
  // weight.
  if (frPESO->Value() < 0)
    frPESO->SetValue(0);
  model.T04_NOMEMATERIAL = frNome->text();
  // Relies on the picture handlers having already reduced the edit to a bare name, as the model
  // holds no path.
  model.T04_FOTO = frFoto->Text();
  // Takes the combo's key directly, where FillForValidation goes through GroupShown; the two agree
  // while a group is shown.
  model.T04_NUMGRUPO = frNumGrupo->KeyValue();
  model.T04_UNIDADE = frUNIDADE->text();
  model.T04_LOCAL = frLOCAL->text();
  model.T04_CODBARRA = frCODBARRAS->text();
  model.T04_NUMORIGINAL = frNUMORIGINAL->text();
  model.T04_PESO = frPESO->Value();
  model.T04_NCM = frNCM->text();
  model.T04_ESTQMINIMO = frESTQMINIMO->Value();
  model.T04_ESTQIDEAL = frESTQIDEAL->Value();
  model.T04_CUSTO = frCUSTO->Value();
  model.T04_OBS = frOBS->text();
  // Without the check box the model keeps the value it came with, false in a new model.
  if (frDesativado != nullptr)
    model.T04_DESATIVADO = frDesativado->isChecked();
}

void TMaterialFields::FocusFor(int foco) {
  QWidget* target = nullptr;
  // These numbers repeat the kFoco constants of TContrT04_MATE and must change with them. Code 4,
  // the duplicate name, is a question and not a refusal, so it falls to default and moves no
  // focus.
  switch (foco) {
  case 1:
    target = frNome;
    break;
  case 2:
    target = frNumGrupo;
    break;
  case 3:
    target = frESTQIDEAL;
    break;
  case 5:
    target = frCODBARRAS;
    break;
  case 6:
    target = frNUMORIGINAL;
    break;
  default:
    break;
  }
  if (target != nullptr)
    target->setFocus();
}

// Reads the current record by field name, so the row must be open, stand on a record and include
// each field named here.
void TMaterialFields::LoadRow(platform::TDataSet& row) {
  auto text = [&row](const char* field) { return QString::fromStdString(row.FieldByName(field).AsString()); };
  auto number = [&row](const char* field) { return row.FieldByName(field).AsFloat(); };
  frFoto->SetText(QString());
  const QString picture = text("T04_Foto");
  if (!TrimControl(picture).isEmpty())
    frFoto->SetText(picture);
  ShowStoredPicture(picture);
  const int material = row.FieldByName("T04_NumMaterial").AsInteger();
  if (frDesativado != nullptr)
    frDesativado->setChecked(row.FieldByName("T04_Desativado").AsBoolean());
  // Material 42 shows as 000042; a number of more than six digits is shown whole.
  if (frNumMaterial != nullptr)
    frNumMaterial->setText(QString("%1").arg(material, 6, 10, QChar('0')));
  frNome->setText(text("T04_NomeMaterial"));
  frNumGrupo->SetKeyValue(row.FieldByName("T04_NumGrupo").AsInteger());
  frESTQIDEAL->SetValue(number("T04_EstqIdeal"));
  frESTQMINIMO->SetValue(number("T04_EstqMinimo"));
  frCODBARRAS->setText(text("T04_CodBarra"));
  frNUMORIGINAL->setText(text("T04_NumOriginal"));
  frUNIDADE->setText(text("T04_Unidade"));
  frLOCAL->setText(text("T04_Local"));
  frPESO->SetValue(number("T04_Peso"));
  frNCM->setText(text("T04_NCM"));
  frCUSTO->SetValue(number("T04_Custo"));
  frOBS->setText(text("T04_Obs"));
  if (frEstqAtual != nullptr)
    frEstqAtual->SetValue(number("T04_EstqAtual"));
}

// On failure Image1 is left untouched, so each caller decides whether the previous picture stays.
// An empty path, which PicturePath gives for a refused name, ends here without a load.
bool TMaterialFields::LoadPicture(const QString& path) {
  QPixmap pixmap;
  if (path.isEmpty() || !pixmap.load(path))
    return false;
  // The proportions are kept inside the 200 by 200 label: a picture of 400 by 300 becomes 200 by
  // 150.
  Image1->setPixmap(pixmap.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  Image1->show();
  return true;
}

void TMaterialFields::ShowStoredPicture(const QString& name) {
  // Cleared before the load, so that a material with no picture, or with one that fails to load,
  // does not show the picture of the material before it.
  Image1->clear();
  Image1->hide();
  if (!TrimControl(name).isEmpty())
    LoadPicture(PicturePath(name));
}

// For "C:\tmp\foto0001.jpg" the name is "foto0001.jpg", which differs from the source, so the file
// is copied. For "foto0001.jpg" name and source are equal, and the file is looked for in Fotos/
// with no copy.
void TMaterialFields::PictureStep(const QString& source, QWidget* okButton, bool hideOnFailure) {
  const QString name = PictureFileNamePart(source);
  QString path;
  // A name that is refused, such as the empty one left by "C:\tmp\", skips this block with path
  // still empty; LoadPicture then fails and the display message is shown.
  if (IsPictureFileName(name)) {
    // A bare name is the file of that name already in Fotos/; a path is copied there first.
    path = name == source ? PicturePath(name) : CopyFileToFolder(source, PictureFolder());
    if (path.isEmpty()) {
      // The copy could not make the folder and has said so.
      if (hideOnFailure)
        Image1->hide();
      frFoto->setFocus();
      return;
    }
  }
  // On success the focus stays on this button; on failure it returns to frFoto once the message is
  // closed.
  okButton->setFocus();
  if (LoadPicture(path))
    return;
  DM().MyMessage(QString::fromUtf8(kDisplayMessage), "OK", platform::TDialogType::Error, okButton->window());
  frFoto->setFocus();
  if (hideOnFailure) {
    Image1->clear();
    Image1->hide();
  }
}

// The handlers capture this object, so it must live as long as the form and frFoto can still call
// them. Call it once per form, as a second call would connect the buttons and the dialog again.
void TMaterialFields::BindPictureHandlers(QWidget* form, QWidget* okButton, bool hideOnFailure) {
  QObject::connect(frFoto, &platform::TPathEdit::PathChosen, form,
                   [=, this](const QString& chosen) { frFotoAfterDialog(chosen, okButton, hideOnFailure); });
  // The handler returns true whatever the picture step did; a failure shows only through the
  // message and the focus that PictureStep sets.
  platform::AddExitHandler(frFoto, [=, this] {
    frFotoExit(okButton, hideOnFailure);
    return true;
  });
  if (BotaoInformacaoFoto != nullptr)
    QObject::connect(BotaoInformacaoFoto, &QPushButton::clicked, form, [form] {
      DM().MyMessage(PictureInformation(), "OK", platform::TDialogType::Information, form);
    });
  if (BotaoInformacaoFoto1 != nullptr)
    QObject::connect(BotaoInformacaoFoto1, &QPushButton::clicked, form, [form] {
      DM().MyMessage(PictureMoreInformation(), "OK", platform::TDialogType::Information, form);
    });
}

void TMaterialFields::frFotoAfterDialog(const QString& chosen, QWidget* okButton, bool hideOnFailure) {
  // The edit loses the folder here, so the full path has to reach PictureStep through chosen. A
  // later exit finds the bare name and does not copy again.
  frFoto->SetText(PictureFileNamePart(chosen));
  if (!TrimControl(chosen).isEmpty())
    PictureStep(chosen, okButton, hideOnFailure);
}

void TMaterialFields::frFotoExit(QWidget* okButton, bool hideOnFailure) {
  // Read before the edit is rewritten, because PictureStep needs the folder to copy from. A blank
  // text ends without a picture step and leaves Image1 as it was.
  const QString typed = frFoto->Text();
  frFoto->SetText(PictureFileNamePart(typed));
  if (!TrimControl(typed).isEmpty())
    PictureStep(typed, okButton, hideOnFailure);
}

QString PictureInformation() {
  return "- O arquivo com a foto será copiado para a pasta " + PictureFolder() + "\r\r" +
         "- As fotos não são copiadas automaticamente pela opção \"Realizar cópia de " + "\r" +
         "segurança (backup)\". Você deverá copiar a pasta com as fotos manualmente  " + "\r" +
         "para um CD ou para um pendrive." + "\r\r" +
         "Em caso de dúvida entre em contato com o nosso suporte técnico.";
}

QString PictureMoreInformation() {
  return "O tamanho da foto que o programa utiliza é de 200x200 dpi.\rSugerimos que antes de incluir a foto "
         "do "
         "material no programa, copie-a para uma pasta no drive C com um caminho curto (exemplo: "
         "c:\\fotos).\rOs "
         "nomes das fotos dos materiais não podem conter espaços ou caracteres especiais e devem estar no "
         "formato "
         "JPG.\rSugerimos ainda, por exemplo, que a foto para o material 0001 tenha o nome foto0001.jpg.";
}

} // namespace quendor
