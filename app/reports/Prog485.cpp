/*
 * Shows the kit composition report on the template window and fills its kit number from the modal
 * look-up TForm461.
 */
#include "app/reports/Prog485.h"

#include "app/core/form_registry.h"
#include "app/reports/Prog461.h"
#include "app/reports/kit_composition.h"
#include "platform/ui/application.h"
#include "platform/ui/button_edit.h"

namespace quendor {

TForm485::TForm485(QWidget* parent) : TForm960(KitComposition(), parent) {
  setObjectName("Form485");
  // The template creates this edit from the criteria in KitComposition(); the name must match
  // there, as the pointer is used untested.
  T13_NUMKIT = findChild<platform::TButtonEdit*>("T13_NUMKIT");
  T13_NUMKIT->setAlignment(Qt::AlignLeft);
  T13_NUMKIT->SetDigitsMask(6);
  T13_NUMKIT->setText("0");
  T13_NUMKIT->setToolTip("Clique na lupa para consultar os kit´s cadastrados .");
  connect(T13_NUMKIT, &platform::TButtonEdit::ButtonClick, this, [this] {
    try {
      T13_NUMKITButtonClick();
    } catch (const std::exception& error) {
      platform::TApplication::ShowException(error);
    }
  });
}

void TForm485::T13_NUMKITButtonClick() {
  {
    TForm461 lookup(this);
    lookup.exec();
    platform::TClientDataSet& kits = lookup.ClientDS1;
    // The list belongs to the dialog, so it is read before the block ends.
    if (!kits.Active())
      T13_NUMKIT->clear();
    else if (!kits.Eof())
      T13_NUMKIT->setText(QString::fromStdString(kits.FieldByName("T11_NumKit").AsString()));
  }
  FormActivate();
  // Focus is set last, so that the activation above cannot move it away again.
  T13_NUMKIT->setFocus();
}

QUENDOR_REGISTER_FORM("REL_ComposicaodoKit", Modal, TForm485);

} // namespace quendor
