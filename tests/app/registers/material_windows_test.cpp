// The four material windows driven through the real main window: the ribbon's action opens the tab,
// the inputs are typed, the buttons pressed and the boxes answered, and the table is read back. The
// picture is chosen through the file edit's dialog (replaced) and lands in the data folder's Fotos/.

#include "app/registers/Prog120.h"
#include "app/registers/Prog122.h"
#include "app/registers/Prog124.h"
#include "app/registers/Prog128.h"
#include "app/registers/radio_group.h"
#include "tests/app/registers/material_fixture.h"
#include "tests/app/registers/register_test_support.h"

#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>

namespace quendor::testing {
namespace material_windows_test {

// Runs the windows that add, change, show and exclude materials against a real database folder,
// from the menu action to the stored row. Materials that a test needs at the start are inserted
// before StartWindow; then Open brings up one tab, and the helpers type, choose and click on the
// real widgets. Message boxes are answered through ClickThrough or Through, and their texts gather
// in a TBoxLog, so the order of the log is the order of the boxes. Outcomes are checked on the
// widgets and, where the table matters, by SQL on T04_MATE.
class MaterialWindows : public RegisterWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    PrepareFolder();
    // MaterialInsert puts its materials into group 1, so FERRAGENS has to be the first insert.
    // ANTIGO, deactivated, separates a combo that offers active groups only from one that shows
    // the others too.
    Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('FERRAGENS', False)"); // 1
    Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('ELETRICA', False)");  // 2
    Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('ANTIGO', True)");     // 3
  }

  void StartWindow() {
    StartActive();
    // The decimals are set after the start and before a tab is opened, so that the next form finds
    // them: 3 gives the format ,0.000 and 2 gives ,0.00.
    dm->vCasasDecQtd = 3;
    dm->vCasasDecVal = 2;
  }

  template <class TForm> TForm* Open(const QString& action, const QString& formName, const QString& caption) {
    TForm* form = OpenTab<TForm>(action, formName);
    EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().last(), caption);
    return form;
  }

  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
  }
  // Chooses the group named `name` in the combo with the keyboard, as a user does.
  static void ChooseGroup(platform::TDBLookupComboBox* combo, const QString& name) {
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    // From the first entry, Down is pressed until the name shows: with ELETRICA and FERRAGENS, one
    // press reaches the second. The count bounds the loop, so an absent name ends in the failed
    // assertion below, not in an endless loop.
    for (int i = 0; i < combo->count() && combo->currentText() != name; ++i)
      QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), name);
  }
  static QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
      items << combo->itemText(i);
    return items;
  }
  static QStringList GridColumn(const platform::TDBGrid* grid, int column) {
    QStringList values;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      values << grid->model()->index(row, column).data().toString();
    return values;
  }
  static void ChooseRow(platform::TDBGrid* grid, const QString& name) {
    // Column 1 holds the name in the lists of these windows. indexOf gives the first match, or -1
    // when the name is not listed, which the assertion catches before a click is aimed at no row.
    const int row = GridColumn(grid, 1).indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(row, 1)).center());
  }
  // The filter edit and the search button belong to the form, the keys and the option to its
  // TMaterialList, so both are passed. The key is the position in the radio group, 0 to 5.
  static void Search(TListFormTemplate* form, TMaterialList& list, int key, const QString& text,
                     bool belowMinimum = false) {
    ChooseKey(list.RadioGroup1, key);
    form->frFiltro->clear();
    TypeText(form->frFiltro, text);
    if (list.CheckBox1->isChecked() != belowMinimum)
      QTest::mouseClick(list.CheckBox1, Qt::LeftButton);
    QTest::mouseClick(form->BotaoFiltrar, Qt::LeftButton);
  }
  void AddMaterial(const TMaterialRow& row) { Exec(MaterialInsert(row)); }
  // A picture file written at `path`.
  static void WritePicture(const QString& path, Qt::GlobalColor color) {
    // One flat colour lets a test tell two pictures of the same name apart. The target folder must
    // exist already, since QImage::save does not create it.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "JPG"));
  }
};

TEST_F(MaterialWindows, TheInclusionTabSavesTheTypedMaterialAndRefusesOrAsksAsTheControllerSays) {
  // Takes number 1 and the bar code 555, so the material saved below gets number 2 and can collide
  // on the code.
  AddMaterial({.Name = "MARTELO", .CodBarra = "'555'"}); // 1
  StartWindow();
  auto* form = Open<TForm120>("CAD_Material_Inc", "Form120", "Inclusão de Materiais");
  ASSERT_NE(form, nullptr);
  TMaterialFields& f = form->Fields;
  EXPECT_EQ(Items(f.frNumGrupo), QStringList({"ELETRICA", "FERRAGENS"})); // active groups only
  EXPECT_EQ(QApplication::focusWidget(), f.frNome);
  EXPECT_EQ(f.frESTQMINIMO->DisplayFormat(), ",0.000");
  EXPECT_EQ(f.frCUSTO->DisplayFormat(), ",0.00");
  EXPECT_TRUE(f.Image1->isHidden());

  TBoxLog log;
  // With no group the save is refused and the group takes the focus.
  TypeText(f.frNome, "alicate");
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), f.frNumGrupo);

  ChooseGroup(f.frNumGrupo, "FERRAGENS");
  Type(f.frUNIDADE, "pc");
  // The negative weight is stored as 0, as the row read back below shows.
  Type(f.frPESO, "-2");
  Type(f.frLOCAL, "a1");
  Type(f.frCODBARRAS, "789");
  Type(f.frNUMORIGINAL, "x-1");
  Type(f.frESTQMINIMO, "5");
  // 4 is under the minimum of 5 and is refused; further down 5 against 5 is accepted, so equal
  // stocks are allowed.
  Type(f.frESTQIDEAL, "4");
  Type(f.frCUSTO, "12,5");
  Type(f.frNCM, "8203");
  Type(f.frOBS, "Cabo isolado");
  // Ideal below minimum: refused, focus on the ideal stock.
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), f.frESTQIDEAL);
  Type(f.frESTQIDEAL, "5");
  // A bar code another material has: refused, focus on the bar code.
  Type(f.frCODBARRAS, "555");
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), f.frCODBARRAS);
  Type(f.frCODBARRAS, "789");
  ClickThrough(form->BotaoOK, {Box(log)});
  // Name, unit, place and original number were typed in lower case and are stored in capitals,
  // while the note keeps its letters as typed. The current stock is not typed and starts at 0.
  EXPECT_EQ(Rows("Select T04_NumMaterial, T04_NomeMaterial, T04_NumGrupo, T04_Unidade, T04_Peso, T04_Local, "
                 "T04_CodBarra, T04_NumOriginal, T04_EstqMinimo, T04_EstqIdeal, T04_Custo, T04_NCM, T04_Obs, "
                 "T04_Desativado, T04_EstqAtual From T04_MATE Where T04_NumMaterial = 2"),
            std::vector<std::string>({"2|ALICATE|1|PC|0|A1|789|X-1|5|5|12,5|8203|Cabo isolado|False|0"}));
  // Ready for the next material.
  EXPECT_EQ(f.frNome->text(), "");
  EXPECT_EQ(f.frNumGrupo->Text(), "");
  EXPECT_EQ(f.frCUSTO->Value(), 0);
  EXPECT_EQ(QApplication::focusWidget(), f.frNome);

  // The name of a live material is a question: No returns to the name, Yes saves a second one.
  TypeText(f.frNome, "ALICATE");
  ChooseGroup(f.frNumGrupo, "ELETRICA");
  // No must leave the typed data in place, because the next click on OK saves the same form
  // without typing again.
  ClickThrough(form->BotaoOK, {Box(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), f.frNome);
  EXPECT_EQ(f.frNome->text(), "ALICATE");
  ClickThrough(form->BotaoOK, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(Rows("Select T04_NumMaterial, T04_NumGrupo From T04_MATE Where T04_NomeMaterial = 'ALICATE' "
                 "Order By T04_NumMaterial"),
            std::vector<std::string>({"2|1", "3|2"}));

  const QString question = "Um material com esta descrição já foi cadastrado anteriormente.\rDeseja "
                           "proseguir com o cadastramento ?";
  // Seven boxes in order: three refusals, the save, the question answered No, the question
  // answered Yes, and the second save.
  EXPECT_EQ(log.Texts, (std::vector<QString>{"O grupo precisa ser informado.",
                                             "O estoque ideal não pode ser inferior ao estoque mínimo.",
                                             "Este código de barras já foi cadastrado em outro "
                                             "material.\rNão é possível cadastrar dois itens com "
                                             "o mesmo código de barras.",
                                             "Gravação realizada com sucesso.", question, question,
                                             "Gravação realizada com sucesso."}));
}

TEST_F(MaterialWindows, AChosenPictureIsCopiedIntoFotosAndStoredByItsNameAlone) {
  StartWindow();
  // Lies inside the test's folder but outside Fotos/, so a picture chosen from here has to be
  // copied.
  const QString elsewhere = Folder() + "elsewhere/";
  QDir().mkpath(elsewhere);
  WritePicture(elsewhere + "foto0001.jpg", Qt::red);
  QFile bad(elsewhere + "ruim.jpg");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Has the extension of a picture but not the content, so only loading it can show the
  // difference.
  bad.write("not a picture");
  bad.close();

  auto* form = Open<TForm120>("CAD_Material_Inc", "Form120", "Inclusão de Materiais");
  ASSERT_NE(form, nullptr);
  TMaterialFields& f = form->Fields;
  QString startedIn;
  QString next = elsewhere + "foto0001.jpg";
  // The chooser takes the place of the file dialog and captures next by reference, so assigning
  // next decides what the following click on the browse button returns.
  f.frFoto->SetChooser([&](QWidget*, const QString& start, const QString&) {
    startedIn = start;
    return next;
  });
  TBoxLog log;
  QTest::mouseClick(f.frFoto->BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(startedIn, Folder() + "Fotos/");
  EXPECT_EQ(f.frFoto->Text(), "foto0001.jpg");
  EXPECT_TRUE(QFileInfo::exists(Folder() + "Fotos/foto0001.jpg"));
  EXPECT_FALSE(f.Image1->isHidden());
  EXPECT_EQ(QApplication::focusWidget(), form->BotaoOK);

  // Chosen again from Fotos/ itself: nothing is copied over it.
  WritePicture(elsewhere + "foto0001.jpg", Qt::blue);
  const QDateTime copied = QFileInfo(Folder() + "Fotos/foto0001.jpg").lastModified();
  next = Folder() + "Fotos/foto0001.jpg";
  QTest::mouseClick(f.frFoto->BrowseButton(), Qt::LeftButton);
  EXPECT_EQ(QFileInfo(Folder() + "Fotos/foto0001.jpg").lastModified(), copied);
  // JPEG does not keep colours exactly, so red is tested by a threshold, not by equality.
  EXPECT_EQ(QImage(Folder() + "Fotos/foto0001.jpg").pixelColor(5, 5).red() > 200, true);

  TypeText(f.frNome, "CHAVE");
  ChooseGroup(f.frNumGrupo, "FERRAGENS");
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(Rows("Select T04_Foto From T04_MATE Where T04_NomeMaterial = 'CHAVE'"),
            std::vector<std::string>({"foto0001.jpg"}));

  // The "?" buttons.
  ClickThrough(f.BotaoInformacaoFoto, {Box(log)});
  ClickThrough(f.BotaoInformacaoFoto1, {Box(log)});

  // A file that is no picture: the message, no picture shown, and the focus back on the picture edit.
  Type(f.frNome, "CHAVE 2");
  ChooseGroup(f.frNumGrupo, "FERRAGENS");
  next = elsewhere + "ruim.jpg";
  ClickThrough(f.frFoto->BrowseButton(), {Box(log)});
  EXPECT_TRUE(f.Image1->isHidden());
  EXPECT_EQ(f.frFoto->Text(), "ruim.jpg");
  EXPECT_EQ(QApplication::focusWidget(), f.frFoto->Edit());

  // A typed name that leaves Fotos/: leaving the edit for OK says it cannot be shown, and the save
  // refuses it.
  f.frFoto->Edit()->clear();
  TypeText(f.frFoto->Edit(), "..");
  // One click, two boxes: moving the focus off the edit reports the picture that cannot be shown,
  // then the save refuses the name. The edit keeps its text and the table still holds just CHAVE.
  ClickThrough(form->BotaoOK, {Box(log), Box(log)});
  EXPECT_EQ(f.frFoto->Text(), "..");
  EXPECT_EQ(Rows("Select Count(*) From T04_MATE"), std::vector<std::string>({"1"}));

  const QString notShown =
      "Não foi possível exibir a foto do material. É possível que o arquivo não exista.\rou "
      "não esteja no formato válido(JPG). Verifique e tente novamente. ";
  ASSERT_EQ(log.Texts.size(), 6u);
  EXPECT_EQ(log.Texts[0], "Gravação realizada com sucesso.");
  EXPECT_EQ(log.Texts[1],
            "- O arquivo com a foto será copiado para a pasta " + Folder() +
                "Fotos/\r\r- As fotos não são copiadas automaticamente pela opção \"Realizar cópia de "
                "\rsegurança (backup)\". Você deverá copiar a pasta com as fotos manualmente  \rpara "
                "um CD ou para um pendrive.\r\rEm caso de dúvida entre em contato com o nosso suporte "
                "técnico.");
  EXPECT_TRUE(log.Texts[2].startsWith("O tamanho da foto que o programa utiliza é de 200x200 dpi.\r"));
  EXPECT_EQ(log.Texts[3], notShown);
  EXPECT_EQ(log.Texts[4], notShown);
  EXPECT_EQ(log.Texts[5],
            "O nome do arquivo da foto é inválido.\rInforme somente o nome do arquivo, sem pastas.");
}

// Unlike the search dialog, this list includes the deactivated PORCA, which can therefore be
// changed here, while the excluded ARRUELA stays out.
TEST_F(MaterialWindows, TheAlterationTabListsByEachKeyAndSavesTheChangedMaterial) {
  AddMaterial({.Name = "PARAFUSO",
               .CodBarra = "'1234'",
               .NumOriginal = "'AB-1'",
               .EstqMinimo = 10,
               .EstqAtual = 2.5,
               .Ncm = "'7318'",
               .Obs = "'ZINCADO'",
               .Custo = 1.25}); // 1
  AddMaterial({.Name = "PORCA",
               .CodBarra = "'0123'",
               .NumOriginal = "'XAB'",
               .Desativado = true,
               .Ncm = "'07318'"});                                               // 2
  AddMaterial({.Name = "ARRUELA", .Exclusao = "'2024-01-02'", .Ncm = "'7318'"}); // 3
  // MaterialInsert sets no picture, weight or place, so they are added here; the save further down
  // must carry them through unchanged.
  Exec("Update T04_MATE Set T04_Foto = 'p1.jpg', T04_Peso = 0.5, T04_Local = 'B2' Where T04_NumMaterial = 1");
  QDir().mkpath(Folder() + "Fotos");
  WritePicture(Folder() + "Fotos/p1.jpg", Qt::green);
  StartWindow();
  auto* form = Open<TForm122>("CAD_Material_Alt", "Form122", "Alteração de Materiais");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o nome do material");
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);

  struct Case {
    int key;
    QString text;
    bool belowMinimum;
    QStringList names;
    QString label;
  };
  // Here original number, bar code and NCM match anywhere: AB finds XAB and 7318 finds 07318. The
  // bar code result has 0123 before 1234, in code order, whereas the NCM result is in name order.
  // PORCA, with stock 0 and minimum 0, is not below its minimum. A number search for X gives an
  // empty list and the notice.
  const Case cases[] = {
      {0, "", false, {"PARAFUSO", "PORCA"}, "Filtro: Informe o nome do material"},
      {0, "ORC", false, {"PORCA"}, "Filtro: Informe o nome do material"},
      {0, "", true, {"PARAFUSO"}, "Filtro: Informe o nome do material"},
      {1, "AB", false, {"PARAFUSO", "PORCA"}, "Filtro: Informe o no. original do fabricante"},
      {2, "2", false, {"PORCA"}, "Filtro: Informe o número do material"},
      {2, "X", false, {}, "Filtro: Informe o número do material"},
      {3, "123", false, {"PORCA", "PARAFUSO"}, "Filtro: Informe o código de Barras"},
      {4, "7318", false, {"PARAFUSO", "PORCA"}, "Filtro: Informe o código de Barras"},
      {5, "zinc", false, {"PARAFUSO"}, "Filtro: Informe o código de Barras"},
  };
  // The same form serves all the cases, so each search also has to replace the key, text and
  // option of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::number(c.key) + " " + c.text).toStdString());
    Search(form, form->List, c.key, c.text, c.belowMinimum);
    EXPECT_EQ(form->Label1->text(), c.label);
    if (c.names.isEmpty()) {
      EXPECT_TRUE(form->DBGrid1->isHidden());
      EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
    } else {
      EXPECT_FALSE(form->DBGrid1->isHidden());
      EXPECT_EQ(GridColumn(form->DBGrid1, 1), c.names);
    }
  }
  Search(form, form->List, 0, "PARAFUSO");
  QStringList titles, values;
  for (int column = 0; column < form->DBGrid1->model()->columnCount(); ++column) {
    titles << form->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    values << form->DBGrid1->model()->index(0, column).data().toString();
  }
  EXPECT_EQ(titles,
            QStringList({"Número", "Selecione o nome do material a ser alterado", "Saldo", "Estq.Mínimo",
                         "Local", "Valor", "Cód.Barras", "No.Original", "NCM", "Observações"}));
  EXPECT_EQ(values, QStringList({"1", "PARAFUSO", "2,500", "10,000", "B2", "1,25", "1234", "AB-1", "7318",
                                 "ZINCADO"}));

  // Altera loads the row, the picture from Fotos/ included.
  ChooseRow(form->DBGrid1, "PARAFUSO");
  QTest::mouseClick(form->BotaoAltera, Qt::LeftButton);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  TMaterialFields& f = form->Fields;
  EXPECT_EQ(f.frNumMaterial->text(), "000001");
  EXPECT_EQ(f.frNome->text(), "PARAFUSO");
  EXPECT_EQ(f.frNumGrupo->Text(), "FERRAGENS");
  EXPECT_EQ(f.frFoto->Text(), "p1.jpg");
  EXPECT_FALSE(f.Image1->isHidden());
  EXPECT_EQ(f.frEstqAtual->Value(), 2.5);
  EXPECT_FALSE(f.frEstqAtual->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), f.frNome);

  TBoxLog log;
  // Another's bar code (a deactivated one) is refused; the edit tab stays.
  Type(f.frCODBARRAS, "0123");
  ClickThrough(form->BotaoOK, {Box(log)});
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(QApplication::focusWidget(), f.frCODBARRAS);
  // This is the material's own code again: the check for duplicates must leave out the material
  // being changed, or an unchanged code could not be saved.
  Type(f.frCODBARRAS, "1234");
  Type(f.frNome, "parafuso 3mm");
  ChooseGroup(f.frNumGrupo, "ANTIGO"); // a deactivated group still shows here
  Type(f.frESTQIDEAL, "12");
  f.frDesativado->click();
  ClickThrough(form->BotaoOK, {Box(log)});
  // Stock, picture, weight and place were not touched and must come back as they were; group 3 is
  // ANTIGO.
  EXPECT_EQ(
      Rows("Select T04_NomeMaterial, T04_NumGrupo, T04_EstqIdeal, T04_Desativado, T04_EstqAtual, T04_Foto, "
           "T04_Peso, T04_Local From T04_MATE Where T04_NumMaterial = 1"),
      std::vector<std::string>({"PARAFUSO 3MM|3|12|True|2,5|p1.jpg|0,5|B2"}));
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  // The name has changed, so the number is what shows that the list stands on the same material.
  EXPECT_EQ(form->ClientDS1.FieldByName("T04_NumMaterial").AsInteger(), 1); // back on the changed material
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{"Este código de barras já foi cadastrado em outro material.\rNão é "
                                  "possível cadastrar dois itens com o mesmo código de barras.",
                                  "Gravação realizada com sucesso."}));
}

TEST_F(MaterialWindows, TheConsultationTabShowsAMaterialAndWritesNothing) {
  AddMaterial({.Name = "PARAFUSO", .CodBarra = "'1234'"});
  StartWindow();
  auto* form = Open<TForm128>("CAD_Material_Con", "Form128", "Consulta de Materiais");
  ASSERT_NE(form, nullptr);
  Search(form, form->List, 0, "");
  ChooseRow(form->DBGrid1, "PARAFUSO");
  QTest::keyClick(form->DBGrid1, Qt::Key_Return);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->indexOf(form->TabSheet2)), "Consulta");
  EXPECT_EQ(form->Fields.frNome->text(), "PARAFUSO");
  EXPECT_EQ(form->Fields.frNumMaterial->text(), "000001");
  EXPECT_FALSE(form->Fields.frNome->isEnabled());
  EXPECT_FALSE(form->Fields.frFoto->isEnabled());
  EXPECT_TRUE(form->BotaoOK->isHidden());
  // This window leaves the pointer null, so code that works on the fields of several windows has
  // to allow for a missing button.
  EXPECT_EQ(form->Fields.BotaoInformacaoFoto, nullptr);
  TypeText(form->Fields.frNome, "X");
  EXPECT_EQ(form->Fields.frNome->text(), "PARAFUSO");
  // The button is hidden, so its handler is called directly; even then it must save nothing.
  form->BotaoOKClick();
  QTest::mouseClick(form->BotaoCancela, Qt::LeftButton);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(Rows("Select T04_NomeMaterial, T04_Desativado From T04_MATE"),
            std::vector<std::string>({"PARAFUSO|False"}));
}

// The search's failure is said once: the titles and formats that follow a search are not set on a
// result that did not open.
TEST_F(MaterialWindows, AFailedSearchShowsOneMessageAndTheNotice) {
  AddMaterial({.Name = "PARAFUSO", .Obs = "'ZINCADO'"});
  StartWindow();
  auto* form = Open<TForm128>("CAD_Material_Con", "Form128", "Consulta de Materiais");
  ASSERT_NE(form, nullptr);
  // The search works first, so the later failure can be put down to the dropped column, and there
  // is an earlier result to clear away.
  Search(form, form->List, 5, "ZINC");
  ASSERT_EQ(GridColumn(form->DBGrid1, 1), QStringList({"PARAFUSO"}));
  dm->Query2().Close();
  // Key 5 searches T04_Obs, so without the column the database itself rejects the query.
  Exec("Alter Table T04_MATE Drop T04_Obs");
  TBoxLog log;
  Through({Box(log)}, [&] { Search(form, form->List, 5, "ZINC"); });
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_TRUE(
      log.Texts[0].startsWith("Ocorreu um erro na consulta ao banco de dados.\rMensagem de erro original: "))
      << log.Texts[0].toStdString();
  EXPECT_TRUE(form->DBGrid1->isHidden());
  EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
}

TEST_F(MaterialWindows, TheExclusionTabAsksAndSoftDeletesUnlessALiveDocumentUsesTheMaterial) {
  AddMaterial({.Name = "PARAFUSO"}); // 1: in a live receipt
  AddMaterial({.Name = "PORCA"});    // 2
  AddMaterial({.Name = "ARRUELA"});  // 3
  Exec("Insert into T17_ENT1 (T17_NumFornec, T17_Entrada) Values (1, True)");
  // The line names entry 1 and material 1, which ties PARAFUSO to an entry that is not excluded.
  Exec("Insert into T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd) Values (1, 1, 1)");
  StartWindow();
  auto* form = Open<TForm124>("CAD_Material_Exc", "Form124", "Exclusão de Materiais");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Label1->text(), "Filtro: Informe o nome do material a ser excluído");
  Search(form, form->List, 0, "");
  ASSERT_EQ(GridColumn(form->DBGrid1, 1), QStringList({"ARRUELA", "PARAFUSO", "PORCA"}));

  TBoxLog log;
  ChooseRow(form->DBGrid1, "PARAFUSO");
  // The use of the material is reported after the confirmation, hence two boxes: Yes to the
  // question, then the refusal.
  ClickThrough(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  ChooseRow(form->DBGrid1, "PORCA");
  ClickThrough(form->DBGrid1, {Box(log, QMessageBox::No)}, Qt::Key_Delete);
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
  // No row is chosen again: after No the grid still has the focus and PORCA is still current, so
  // Delete asks about it once more.
  ClickThrough(form->DBGrid1, {Box(log, QMessageBox::Yes), Box(log)}, Qt::Key_Delete);
  EXPECT_EQ(GridColumn(form->DBGrid1, 1), QStringList({"ARRUELA", "PARAFUSO"}));
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);
  // Exclusion writes the day's date into T04_Exclusao and keeps the row; the two other materials
  // still have Null there.
  EXPECT_EQ(Rows("Select T04_NomeMaterial From T04_MATE Where T04_Exclusao = CURRENT_DATE"),
            std::vector<std::string>({"PORCA"}));
  EXPECT_EQ(Rows("Select Count(*) From T04_MATE Where T04_Exclusao is Null"),
            std::vector<std::string>({"2"}));
  // Three questions for two materials: PARAFUSO once, PORCA twice.
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{"Confirma a exclusão ?",
                                  "Este material foi utilizado no cadastro de entradas.\rPor este motivo "
                                  "ele não pode ser excluído.",
                                  "Confirma a exclusão ?", "Confirma a exclusão ?",
                                  "Exclusão realizada com sucesso."}));
}

} // namespace material_windows_test
} // namespace quendor::testing
