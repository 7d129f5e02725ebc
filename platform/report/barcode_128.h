#pragma once

// Code 128 symbols through libzint: the code sets chosen automatically, the mandatory check character
// only, no human-readable text. The bars come back as fractions of the symbol's width with the
// symbol's width in modules (narrowest bars), so an output can either stretch them over the box a
// report gives the symbol or draw them at a given width of the narrowest bar.

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

struct TBarcodeBar {
  double Left = 0, Width = 0; // fractions of the symbol's width, 0 to 1
};

// Raised when libzint refuses the text (a character Code 128 cannot hold), with its message.
class EBarcodeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TBarcodeSymbol {
  std::vector<TBarcodeBar> Bars; // left to right
  int Modules = 0;               // the symbol's width in narrowest bars
};

// The Code 128 symbol of `text` (UTF-8; its characters must exist in Latin-1), quiet zones left out.
// An empty text has no bars and no modules.
TBarcodeSymbol Code128Symbol(const std::string& text);

// The bars of Code128Symbol(text).
std::vector<TBarcodeBar> Code128Bars(const std::string& text);

} // namespace platform
