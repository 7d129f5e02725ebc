#pragma once

// TModelT04_MATE: one material (a row of T04_MATE) as the material windows and the movement documents
// hand it to TContrT04_MATE and get it back from its look-ups. A plain value; number 0 means a material
// not stored yet. Texts are what the user typed, untrimmed.

#include <QString>

namespace quendor {

class TModelT04_MATE {
public:
  int T04_NUMMATERIAL = 0;
  QString T04_NOMEMATERIAL{};
  int T04_NUMGRUPO = 0;
  bool T04_DESATIVADO = false;
  double T04_ESTQMINIMO = 0;
  double T04_ESTQIDEAL = 0;
  double T04_ESTQATUAL = 0;
  double T04_CUSTO = 0;
  QString T04_UNIDADE{};
  QString T04_CODBARRA{};
  QString T04_NUMORIGINAL{};
  QString T04_LOCAL{};
  double T04_PESO = 0;
  QString T04_NCM{};
  // The picture's file name inside the data folder's Fotos/, never a path.
  QString T04_FOTO{};
  QString T04_OBS{};
};

} // namespace quendor
