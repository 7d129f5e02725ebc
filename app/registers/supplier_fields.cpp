/*
 * Builds the supplier inputs inside a window's group box and carries their values between the
 * widgets, a dataset row and a TModelT08_FORN. The constructor creates the widgets once and keeps
 * their pointers; Clear or LoadRow then sets the starting values, Fill reads back what the user
 * left, and FocusFor leads to the input that a refusal names. Input, column and model member are
 * tied together only by the matching lines of these methods, so a new text input needs a line in
 * the constructor, Clear, LoadRow and Fill.
 */
#include "app/registers/supplier_fields.h"

#include "app/registers/labelled_input.h"
#include "platform/data/dataset.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace quendor {
namespace {

// Only the supplier name passes upperCase as true; the other inputs take the default.
platform::TTextEdit* Edit(QWidget* page, const QString& name, int length, bool upperCase = false) {
  return new platform::TTextEdit(page, name, length, upperCase);
}

// E-mail addresses are typed in lower case: typed, pasted and set text turns to lower case, the cursor
// staying where it was.
void KeepLowerCase(QLineEdit* edit) {
  // The edit is also the context object of the connection, so the lambda and the pointer it
  // captures go away with the widget.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString lower = text.toLower();
    // The setText below emits textChanged again; that nested call finds the text already in lower
    // case and returns here, which ends the recursion.
    if (lower == text)
      return;
    // Read before setText, which moves the cursor to the end: typing B inside "ac" gives "aBc"
    // with the cursor at 2, setText("abc") moves it to 3, and the last line puts it back at 2.
    const int cursor = edit->cursorPosition();
    edit->setText(lower);
    edit->setCursorPosition(cursor);
  });
}

// Reads the field's bytes as UTF-8, which is what fromStdString expects.
QString Column(platform::TDataSet& row, const char* name) {
  return QString::fromStdString(row.FieldByName(name).AsString());
}

} // namespace

// Built on the first call and shared afterwards. The empty item must stay first, because Clear
// selects index 0 to mean no state.
const QStringList& TSupplierFields::States() {
  static const QStringList states = {"",   "SP", "MG", "RJ", "RS", "SC", "PR", "ES", "DF", "MT",
                                     "MS", "GO", "TO", "BA", "SE", "AL", "PB", "PE", "MA", "RN",
                                     "CE", "PI", "PA", "AM", "AP", "FN", "AC", "RR", "RO"};
  return states;
}

// Without `deactivation` the pointer frDesativado stays null, and LoadRow and Fill test for that.
TSupplierFields::TSupplierFields(QGroupBox* box, bool deactivation) {
  auto* boxLayout = new QVBoxLayout(box);
  if (deactivation) {
    frDesativado = new QCheckBox("Desativado", box);
    frDesativado->setObjectName("frDesativado");
    // The box takes focus by mouse click only, so the Tab key passes over it.
    frDesativado->setFocusPolicy(Qt::ClickFocus);
    boxLayout->addWidget(frDesativado);
  }
  PageControl2 = new QTabWidget(box);
  PageControl2->setObjectName("PageControl2");
  boxLayout->addWidget(PageControl2);

  TabSheet3 = new QWidget(PageControl2);
  TabSheet3->setObjectName("TabSheet3");
  auto* principal = new QGridLayout(TabSheet3);
  frNome = Labelled(principal, Edit(TabSheet3, "frNome", 50, true), "Fornecedor", 0, 0, 3);
  frRazaoSocial = Labelled(principal, Edit(TabSheet3, "frRazaoSocial", 40), "Razão Social", 1, 0, 3);
  frContato = Labelled(principal, Edit(TabSheet3, "frContato", 40), "Contato", 2, 0, 3);
  frCNPJ = Labelled(principal, Edit(TabSheet3, "frCNPJ", 20), "CNPJ", 3, 0);
  frInscricao = Labelled(principal, Edit(TabSheet3, "frInscricao", 20), "Inscrição Estadual", 3, 1, 2);
  frTelefone1 = Labelled(principal, Edit(TabSheet3, "frTelefone1", 18), "Telefone 1", 4, 0);
  frTelefone2 = Labelled(principal, Edit(TabSheet3, "frTelefone2", 18), "Telefone 2", 4, 1);
  frFax = Labelled(principal, Edit(TabSheet3, "frFax", 18), "Fax", 4, 2);
  principal->setRowStretch(10, 1);
  PageControl2->addTab(TabSheet3, "Principal");

  TabSheet4 = new QWidget(PageControl2);
  TabSheet4->setObjectName("TabSheet4");
  auto* address = new QGridLayout(TabSheet4);
  frEndereco = Labelled(address, Edit(TabSheet4, "frEndereco", 40), "Endereço", 0, 0, 3);
  frBairro = Labelled(address, Edit(TabSheet4, "frBairro", 20), "Bairro", 1, 0);
  frCidade = Labelled(address, Edit(TabSheet4, "frCidade", 30), "Cidade", 1, 1);
  frEstado = new QComboBox(TabSheet4);
  frEstado->setObjectName("frEstado");
  frEstado->addItems(States());
  Labelled(address, frEstado, "Estado", 1, 2);
  frCEP = Labelled(address, Edit(TabSheet4, "frCEP", 10), "CEP", 2, 0);
  frPontoRefer = Labelled(address, Edit(TabSheet4, "frPontoRefer", 40), "Ponto de Referência", 2, 1, 2);
  frInternet = Labelled(address, Edit(TabSheet4, "frInternet", 40), "E-mail", 3, 0);
  // Connected before any row is loaded, so a stored address with capitals is also shown, and later
  // saved, in lower case.
  KeepLowerCase(frInternet);
  frSite = Labelled(address, Edit(TabSheet4, "frSite", 40), "Site", 3, 1, 2);
  frObs1 = Labelled(address, Edit(TabSheet4, "frObs1", 60), "Observações", 4, 0, 3);
  frObs2 = Edit(TabSheet4, "frObs2", 60);
  // The second notes line has no caption of its own, so it goes straight into the grid, across all
  // three columns; the stretch on row 11 then takes the spare height below it.
  address->addWidget(frObs2, 10, 0, 1, 3);
  address->setRowStretch(11, 1);
  PageControl2->addTab(TabSheet4, "Endereço");
}

// Leaves frDesativado as it is.
void TSupplierFields::Clear() {
  for (platform::TTextEdit* edit :
       {frNome, frRazaoSocial, frContato, frCNPJ, frInscricao, frTelefone1, frTelefone2, frFax, frEndereco,
        frBairro, frCidade, frCEP, frPontoRefer, frInternet, frSite, frObs1, frObs2})
    edit->clear();
  frEstado->setCurrentIndex(0);
  // The page is switched before the focus is set, so that the focus lands on an input the user can
  // see.
  PageControl2->setCurrentWidget(TabSheet3);
  frNome->setFocus();
}

void TSupplierFields::LoadRow(platform::TDataSet& row) {
  frNome->setText(Column(row, "T08_Fornecedor"));
  frRazaoSocial->setText(Column(row, "T08_RazaoSocial"));
  frContato->setText(Column(row, "T08_CONTATO"));
  // Shows the formatted CNPJ; Fill hands it back as T08_CNPJ, which the controller formats again.
  frCNPJ->setText(Column(row, "T08_CNPJ2"));
  frInscricao->setText(Column(row, "T08_INSCRICAO"));
  frTelefone1->setText(Column(row, "T08_TELEFONE1"));
  frTelefone2->setText(Column(row, "T08_TELEFONE2"));
  frFax->setText(Column(row, "T08_FAX"));
  frEndereco->setText(Column(row, "T08_ENDERECO"));
  frBairro->setText(Column(row, "T08_BAIRRO"));
  frCidade->setText(Column(row, "T08_Cidade"));
  // A stored state that is not among the items shows none, and is saved empty unless one is chosen.
  frEstado->setCurrentIndex(frEstado->findText(Column(row, "T08_Estado"), Qt::MatchExactly));
  frCEP->setText(Column(row, "T08_CEP"));
  frPontoRefer->setText(Column(row, "T08_PONTOREFER"));
  frInternet->setText(Column(row, "T08_INTERNET"));
  frSite->setText(Column(row, "T08_SITE"));
  frObs1->setText(Column(row, "T08_OBS1"));
  frObs2->setText(Column(row, "T08_OBS2"));
  if (frDesativado != nullptr)
    frDesativado->setChecked(row.FieldByName("T08_Desativado").AsBoolean());
  PageControl2->setCurrentWidget(TabSheet3);
  frNome->setFocus();
}

// Leaves T08_NUMFORNEC alone, so the caller must set it. Without the deactivation box,
// T08_DESATIVADO also keeps the value it had, false in a fresh model.
void TSupplierFields::Fill(TModelT08_FORN& model) const {
  model.T08_FORNECEDOR = frNome->text();
  model.T08_RAZAOSOCIAL = frRazaoSocial->text();
  model.T08_CONTATO = frContato->text();
  model.T08_CNPJ = frCNPJ->text();
  model.T08_INSCRICAO = frInscricao->text();
  model.T08_TELEFONE1 = frTelefone1->text();
  model.T08_TELEFONE2 = frTelefone2->text();
  model.T08_FAX = frFax->text();
  model.T08_ENDERECO = frEndereco->text();
  model.T08_BAIRRO = frBairro->text();
  model.T08_CIDADE = frCidade->text();
  model.T08_ESTADO = frEstado->currentText();
  model.T08_CEP = frCEP->text();
  model.T08_PONTOREFER = frPontoRefer->text();
  model.T08_INTERNET = frInternet->text();
  model.T08_SITE = frSite->text();
  model.T08_OBS1 = frObs1->text();
  model.T08_OBS2 = frObs2->text();
  if (frDesativado != nullptr)
    model.T08_DESATIVADO = frDesativado->isChecked();
}

// The codes 1 and 2 are the values of TContrT08_FORN's kFocoNome and kFocoCnpj and must change
// with them. Both inputs are on TabSheet3, hence the fixed page.
void TSupplierFields::FocusFor(int foco) {
  PageControl2->setCurrentWidget(TabSheet3);
  if (foco == 1)
    frNome->setFocus();
  else if (foco == 2)
    frCNPJ->setFocus();
}

} // namespace quendor
