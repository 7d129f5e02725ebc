#pragma once

// The models and controllers of the three simple registers under their own names. Each model is one row
// of its table (number 0 = not stored yet; the name as typed, untrimmed); the properties (the field's
// name with T for F) read and write the fields. Each controller is the shared one
// (simple_register_controller.h) driven by its register's description. UI thread only.

#include "app/registers/simple_register_controller.h"

namespace quendor {

class TModelT06_GRUP {
public:
  int F06_NUMGRUPO = 0;
  QString F06_NOMEGRUPO;
  bool F06_DESATIVADO = false;

  int& T06_NUMGRUPO() { return F06_NUMGRUPO; }
  QString& T06_NOMEGRUPO() { return F06_NOMEGRUPO; }
  bool& T06_DESATIVADO() { return F06_DESATIVADO; }

  TSimpleRow Row() const { return {F06_NUMGRUPO, F06_NOMEGRUPO, F06_DESATIVADO}; }
};

class TModelT16_FUNC {
public:
  int F16_NUMFUNC = 0;
  QString F16_FUNCIONARIO;
  bool F16_DESATIVADO = false;

  int& T16_NUMFUNC() { return F16_NUMFUNC; }
  QString& T16_FUNCIONARIO() { return F16_FUNCIONARIO; }
  bool& T16_DESATIVADO() { return F16_DESATIVADO; }

  TSimpleRow Row() const { return {F16_NUMFUNC, F16_FUNCIONARIO, F16_DESATIVADO}; }
};

class TModelT07_CENC {
public:
  int F07_NUMCC = 0;
  QString F07_CENTROCUSTO;
  bool F07_DESATIVADO = false;

  int& T07_NUMCC() { return F07_NUMCC; }
  QString& T07_CENTROCUSTO() { return F07_CENTROCUSTO; }
  bool& T07_DESATIVADO() { return F07_DESATIVADO; }

  TSimpleRow Row() const { return {F07_NUMCC, F07_CENTROCUSTO, F07_DESATIVADO}; }
};

class TContrT06_GRUP : public TSimpleRegisterController<TModelT06_GRUP> {
public:
  TContrT06_GRUP() : TSimpleRegisterController(GroupsRegister()) {}
};

class TContrT16_FUNC : public TSimpleRegisterController<TModelT16_FUNC> {
public:
  TContrT16_FUNC() : TSimpleRegisterController(EmployeesRegister()) {}
};

class TContrT07_CENC : public TSimpleRegisterController<TModelT07_CENC> {
public:
  TContrT07_CENC() : TSimpleRegisterController(CostCentresRegister()) {}
};

} // namespace quendor
