/*
 * Turns a text into bar positions by letting libzint encode it and lay it out as vector
 * rectangles, then dividing their positions by the total width. The unique_ptr's deleter releases
 * the libzint symbol on every way out, exceptions included.
 */
#include "platform/report/barcode_128.h"

#include <zint.h>

#include <memory>

namespace platform {

namespace {

struct TSymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

TBarcodeSymbol Code128Symbol(const std::string& text) {
  TBarcodeSymbol result;
  if (text.empty())
    return result;
  std::unique_ptr<zint_symbol, TSymbolDeleter> symbol(ZBarcode_Create());
  if (!symbol)
    throw EBarcodeError("out of memory for a bar code");
  symbol->symbology = BARCODE_CODE128;
  symbol->input_mode = UNICODE_MODE;
  symbol->show_hrt = 0;
  symbol->whitespace_width = 0;
  symbol->border_width = 0;
  const int encoded = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  // Codes below ZINT_ERROR are libzint's warnings: the symbol is still usable, so they pass.
  if (encoded >= ZINT_ERROR)
    throw EBarcodeError(std::string("bar code refused: ") + symbol->errtxt);
  if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || symbol->vector == nullptr)
    throw EBarcodeError(std::string("bar code not drawn: ") + symbol->errtxt);
  const double width = symbol->vector->width;
  if (width <= 0)
    return result;
  // With a total width of 200, a rectangle at 50 that is 4 wide becomes {0.25, 0.02}.
  for (const zint_vector_rect* rect = symbol->vector->rectangles; rect != nullptr; rect = rect->next)
    result.Bars.push_back({rect->x / width, rect->width / width});
  result.Modules = symbol->width;
  return result;
}

std::vector<TBarcodeBar> Code128Bars(const std::string& text) {
  return Code128Symbol(text).Bars;
}

} // namespace platform
