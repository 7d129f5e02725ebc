/*
 * Maps a field type to the descriptor of the field class that serves it. The descriptors are
 * constants built into one lookup function, which keeps no other state, so a call is a plain
 * switch that allocates nothing.
 */
#include "platform/data/field_class.h"

namespace platform {

const TFieldClass* DefaultFieldClass(TFieldType type) {
  // Static storage keeps these addresses valid for the whole run, so callers may hold the pointer
  // and must not free it.
  static constexpr TFieldClass kString{"TStringField"}, kSmallint{"TSmallintField"},
      kInteger{"TIntegerField"}, kWord{"TWordField"}, kBoolean{"TBooleanField"}, kFloat{"TFloatField"},
      kCurrency{"TCurrencyField"}, kBCD{"TBCDField"}, kDate{"TDateField"}, kTime{"TTimeField"},
      kDateTime{"TDateTimeField"}, kBytes{"TBytesField"}, kVarBytes{"TVarBytesField"},
      kAutoInc{"TAutoIncField"}, kBlob{"TBlobField"}, kMemo{"TMemoField"}, kGraphic{"TGraphicField"},
      kWideString{"TWideStringField"}, kLargeint{"TLargeintField"}, kGuid{"TGuidField"},
      kTimeStamp{"TSQLTimeStampField"};
  switch (type) {
  case ftString:
  case ftFixedChar:
    return &kString;
  case ftSmallint:
    return &kSmallint;
  case ftInteger:
    return &kInteger;
  case ftWord:
    return &kWord;
  case ftBoolean:
    return &kBoolean;
  case ftFloat:
    return &kFloat;
  case ftCurrency:
    return &kCurrency;
  case ftBCD:
    return &kBCD;
  case ftDate:
    return &kDate;
  case ftTime:
    return &kTime;
  case ftDateTime:
    return &kDateTime;
  case ftBytes:
    return &kBytes;
  case ftVarBytes:
    return &kVarBytes;
  case ftAutoInc:
    return &kAutoInc;
  // Types that share a class return the same pointer, so ftBlob and ftTypedBinary cannot be told
  // apart by the result.
  case ftBlob:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
    return &kBlob;
  case ftMemo:
  case ftFmtMemo:
    return &kMemo;
  case ftGraphic:
    return &kGraphic;
  case ftWideString:
    return &kWideString;
  case ftLargeint:
    return &kLargeint;
  case ftGuid:
    return &kGuid;
  case ftTimeStamp:
    return &kTimeStamp;
  // Callers must test for nullptr before reading ClassName.
  default:
    return nullptr;
  }
}

} // namespace platform
