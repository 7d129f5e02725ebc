#include "app/core/Prog070.h"

#include "app/core/data_module.h"
#include "app/core/form_widgets.h"
#include "app/core/password_hash.h"
#include "app/core/product_info.h"
#include "app/core/program_end.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/core/transaction_guard.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/text_edit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quendor {

namespace {

int FailedLogins = 0;
constexpr int kMaxFailedLogins = 3;

// Replaces the old plain password of `user` by its hash, in one transaction.
void StoreHash(int user, const std::string& password) {
  const std::string hash = HashPassword(password);
  TTransactionGuard guard(DM().Database1());
  qorvan::TQORVANQuery& query = DM().Query0();
  FillQuery(query,
            {"Update T01_USUA Set T01_SenhaHash = :P00, T01_Senha = Null", "Where T01_NumUsuario = :P01"});
  Param(query, 0).SetAsString(hash);
  Param(query, 1).SetAsInteger(user);
  query.ExecSQL();
  guard.Commit();
}

} // namespace

void ResetLoginFailures() {
  FailedLogins = 0;
}

TForm070::TForm070(QWidget* parent) : QDialog(parent) {
  setObjectName("Form070");
  setWindowTitle("Acesso ao Sistema");
  // A dialog border with only the close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);

  frNome_ = new platform::TTextEdit(this, "frNome", 20, true);
  frSenha_ = new platform::TTextEdit(this, "frSenha", 20, true);
  frSenha_->setEchoMode(QLineEdit::Password);
  // Each character of the password shows as "#" (code 35), whatever the visual style.
  frSenha_->setStyleSheet("lineedit-password-character: 35;");

  auto* frTitulo = NamedLabel(this, "frTitulo", ProductTitle());
  QFont titleFont = frTitulo->font();
  titleFont.setBold(true);
  frTitulo->setFont(titleFont);

  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName("Memo1");
  memo->setReadOnly(true);
  memo->setFocusPolicy(Qt::NoFocus);
  memo->setPlainText("Programa de controle de estoque\n"
                     "Compatível com Windows 7, Windows 8 e Windows 10\n"
                     "Desenvolvido por: " +
                     kMakerName);

  auto* botaoOK = new QPushButton("OK", this);
  botaoOK->setObjectName("BotaoOK");
  auto* botaoFim = new QPushButton("Sair", this);
  botaoFim->setObjectName("BotaoFim");

  auto* layout = new QGridLayout(this);
  layout->addWidget(frTitulo, 0, 0, 1, 3);
  layout->addWidget(ProductPicture(this, "Image1"), 1, 0, 4, 1, Qt::AlignTop);
  layout->addWidget(memo, 1, 1, 1, 2);
  layout->addWidget(NamedLabel(this, "Label1", "Nome do Usuário"), 2, 1);
  layout->addWidget(frNome_, 2, 2);
  layout->addWidget(NamedLabel(this, "Label2", "Senha"), 3, 1);
  layout->addWidget(frSenha_, 3, 2);
  auto* buttons = RightButtonRow({botaoOK, botaoFim});
  layout->addLayout(buttons, 4, 1, 1, 2);
  layout->addWidget(NamedLabel(this, "Label3", "Nosso site:"), 5, 1);
  layout->addWidget(MakerLink(this, "LinkSite", false), 5, 2);
  layout->addWidget(NamedLabel(this, "Label4", "Nosso e-mail de suporte"), 6, 1);
  layout->addWidget(MakerLink(this, "LinkEmail", true), 6, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  setTabOrder(frNome_, frSenha_);
  setTabOrder(frSenha_, botaoOK);
  setTabOrder(botaoOK, botaoFim);
  new platform::TEnterAsTab(this);
  frNome_->setFocus();

  connect(botaoOK, &QPushButton::clicked, this, &TForm070::BotaoOKClick);
  connect(botaoFim, &QPushButton::clicked, this, &TForm070::BotaoFimClick);
}

bool TForm070::ValidaAcesso() {
  qorvan::TQORVANQuery& query = DM().Query0();
  // The name alone selects the row; the password is checked here against its hash, never in SQL.
  FillQuery(query, {"Select * From T01_USUA Where T01_Exclusao is Null and T01_Usuario = :P00"});
  Param(query, 0).SetAsString(frNome_->text().toStdString());
  query.Open();
  if (query.Eof())
    return false;
  // A deactivated user is refused like an unknown one.
  if (query.FieldByName("T01_Desativado").AsBoolean())
    return false;
  const int number = query.FieldByName("T01_NumUsuario").AsInteger();
  const QString name = QString::fromStdString(query.FieldByName("T01_Usuario").AsString());
  const std::string typed = frSenha_->text().toStdString();
  const std::string hash = query.FieldByName("T01_SenhaHash").AsString();
  if (!StoredPasswordMatches(hash, query.FieldByName("T01_Senha").AsString(), typed))
    return false;
  if (hash.empty()) {
    try {
      StoreHash(number, typed);
    } catch (const std::exception&) {
      // The user has proved who they are; the plain value stays until a later login replaces it
      // (another workstation may hold the table just now).
    }
  }
  DM().vNumUsuario = number;
  DM().vUsuario = name;
  return true;
}

void TForm070::BotaoOKClick() {
  if (ValidaAcesso()) {
    LoggedIn_ = true;
    accept();
    return;
  }
  if (++FailedLogins >= kMaxFailedLogins) {
    DM().Query0().Close();
    EndOnce();
    reject();
    return;
  }
  DM().MyMessage("Usuário inexistente ou senha inválida.", "OK", platform::TDialogType::Error, this);
  frNome_->setFocus();
}

void TForm070::BotaoFimClick() {
  reject(); // the closing ends the program
}

void TForm070::done(int result) {
  DM().Query0().Close();
  if (!LoggedIn_)
    EndOnce();
  QDialog::done(result);
}

void TForm070::EndOnce() {
  if (Ended_)
    return;
  Ended_ = true;
  EndProgram();
}

void TForm070::keyPressEvent(QKeyEvent* event) {
  // No cancel key: the window closes only by logging in, quitting or its close box.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

} // namespace quendor
